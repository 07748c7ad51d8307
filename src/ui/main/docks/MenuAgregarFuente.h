#pragma once

#include <QToolButton>

#include "foundation/Orientacion.h"

class QMenu;

namespace travia {

struct ContextoVentana;

// The "plus" of the sources dock: a new source of any catalogue type (whose
// properties then open), another element of an existing source, or another
// scene of the canvas shown nested. The menu is built when it opens, from
// the engine's state at that moment, for the canvas being edited; scenes
// that would end up inside themselves are not offered.
// Thread: main thread.
class MenuAgregarFuente : public QToolButton {
  Q_OBJECT

 public:
  explicit MenuAgregarFuente(ContextoVentana& contexto, QWidget* padre = nullptr);

  // Fills `menu` with the choices for canvas `o`.
  static void llenar(QMenu& menu, ContextoVentana& contexto, Orientacion o);

 private:
  ContextoVentana& contexto_;
};

}  // namespace travia

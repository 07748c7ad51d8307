#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "ui/kit/Panel.h"

class QComboBox;
class QLineEdit;

namespace travia {

struct ContextoVentana;

// The transitions dock: the transition and duration of scene changes, both
// kept in the profile, which the engine saves at once. The dock keeps
// nothing of its own and follows the profile when it changes.
// Thread: main thread.
class PanelTransiciones : public Panel {
  Q_OBJECT

 public:
  PanelTransiciones(ContextoVentana& contexto, QWidget* padre = nullptr);

  // A duration the field accepts: a whole number of milliseconds, written
  // plainly (no grouping, no fraction); anything else is refused.
  static std::optional<std::int64_t> leerDuracion(const QString& texto);

  QComboBox* tipo() const { return tipo_; }
  QLineEdit* duracion() const { return duracion_; }

  // Shows the profile's transition and duration.
  void actualizar();

 private:
  void confirmarDuracion();

  ContextoVentana& contexto_;
  QComboBox* tipo_;
  QLineEdit* duracion_;
  bool cargando_ = false;
};

}  // namespace travia

#pragma once

#include <QString>

#include <map>
#include <string>
#include <vector>

#include "ui/kit/ListaPorId.h"
#include "ui/kit/Panel.h"
#include "ui/main/docks/CanalVista.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace travia {

struct ContextoVentana;

// The audio mixer dock: one strip per channel the engine shows (the global
// channels first, then the heard sources by name), or a hint when there is
// none. Strips are kept by channel id and only added, removed or reordered
// when the list changes, so a strip's slider, mute and open popover survive
// every refresh.
// Thread: main thread.
class PanelMezclador : public Panel {
  Q_OBJECT

 public:
  PanelMezclador(ContextoVentana& contexto, QWidget* padre = nullptr);

  // Follows the engine's channel list.
  void actualizar();

  // The strips in the order shown.
  std::vector<CanalVista*> tiras() const;
  QLabel* pista() const { return pista_; }

 private:
  ContextoVentana& contexto_;
  QScrollArea* desplazamiento_;
  QVBoxLayout* lista_;
  QLabel* pista_;
  ListaPorId<std::string, CanalVista> tiras_;
};

}  // namespace travia

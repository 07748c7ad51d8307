#pragma once

#include "ui/kit/Panel.h"

namespace travia {

struct ContextoVentana;

// The audio mixer dock: one strip per heard channel.
// Placeholder until the dock is built; the main window gives it its place
// and width in the dock row.
// Thread: main thread.
class PanelMezclador : public Panel {
  Q_OBJECT

 public:
  PanelMezclador(ContextoVentana& contexto, QWidget* padre = nullptr);
};

}  // namespace travia

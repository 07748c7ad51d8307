#pragma once

#include "ui/kit/Panel.h"

namespace travia {

struct ContextoVentana;

// The scenes dock: the edited canvas's scenes, chosen, renamed and ordered.
// Placeholder until the dock is built; the main window gives it its place
// and width in the dock row.
// Thread: main thread.
class PanelEscenas : public Panel {
  Q_OBJECT

 public:
  PanelEscenas(ContextoVentana& contexto, QWidget* padre = nullptr);
};

}  // namespace travia

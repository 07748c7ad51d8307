#pragma once

#include "ui/kit/Panel.h"

namespace travia {

struct ContextoVentana;

// The transitions dock: the transition and duration of scene changes.
// Placeholder until the dock is built; the main window gives it its place
// and width in the dock row.
// Thread: main thread.
class PanelTransiciones : public Panel {
  Q_OBJECT

 public:
  PanelTransiciones(ContextoVentana& contexto, QWidget* padre = nullptr);
};

}  // namespace travia

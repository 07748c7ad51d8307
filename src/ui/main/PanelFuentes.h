#pragma once

#include "ui/kit/Panel.h"

namespace travia {

struct ContextoVentana;

// The sources dock: the edited scene's elements, top-most first.
// Placeholder until the dock is built; the main window gives it its place
// and width in the dock row.
// Thread: main thread.
class PanelFuentes : public Panel {
  Q_OBJECT

 public:
  PanelFuentes(ContextoVentana& contexto, QWidget* padre = nullptr);
};

}  // namespace travia

#pragma once

#include "ui/kit/Panel.h"

namespace travia {

struct ContextoVentana;

// The operator's main switches: streaming (with its confirmations),
// recording and its pause, studio mode and settings.
// Thread: main thread.
class PanelControles : public Panel {
  Q_OBJECT

 public:
  PanelControles(ContextoVentana& contexto, QWidget* padre = nullptr);

 private:
  ContextoVentana& contexto_;
};

}  // namespace travia

#pragma once

#include <QWidget>

namespace travia {

struct ContextoVentana;

// The bottom line of the main window: each streamed destination's state, CPU load, render statistics of the horizontal canvas and the version.
// Thread: main thread.
class BarraEstado : public QWidget {
  Q_OBJECT

 public:
  BarraEstado(ContextoVentana& contexto, QWidget* padre = nullptr);

 private:
  ContextoVentana& contexto_;
};

}  // namespace travia

#pragma once

#include <QWidget>

namespace travia {

struct ContextoVentana;

// The bar across the top of the main window: logo and title, the engine's warning, the on-air and recording pills with their clocks, studio mode, the vertical pane and settings.
// Thread: main thread.
class Cabecera : public QWidget {
  Q_OBJECT

 public:
  Cabecera(ContextoVentana& contexto, QWidget* padre = nullptr);

 private:
  ContextoVentana& contexto_;
};

}  // namespace travia

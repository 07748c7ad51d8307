#pragma once

#include <QWidget>

namespace travia {

struct ContextoVentana;

// The canvas panes: the horizontal canvas and, when shown, the vertical one,
// each as a live, editable canvas view (two per canvas in studio mode).
// Placeholder until the canvas views are built.
// Thread: main thread.
class VistasLienzos : public QWidget {
  Q_OBJECT

 public:
  VistasLienzos(ContextoVentana& contexto, QWidget* padre = nullptr);
};

}  // namespace travia

#pragma once

#include <QWidget>

#include "engine/AspectosMotor.h"

namespace travia {

struct ContextoVentana;
class MarcoLienzo;

// The canvas panes: the horizontal canvas, taking the width left, and the
// vertical one beside it when the profile shows it and the canvas is on.
// Thread: main thread.
class VistasLienzos : public QWidget {
  Q_OBJECT

 public:
  VistasLienzos(ContextoVentana& contexto, QWidget* padre = nullptr);

  // The vertical pane's width for a row of that size: 9/16 of the height
  // left under the title line, at most 28 % of the row, never under 160.
  static double anchoVertical(double ancho, double alto);

  MarcoLienzo* horizontal() const { return horizontal_; }
  MarcoLienzo* vertical() const { return vertical_; }

 protected:
  void resizeEvent(QResizeEvent* evento) override;

 private:
  void refrescar(Aspectos aspectos);

  ContextoVentana& contexto_;
  MarcoLienzo* horizontal_;
  MarcoLienzo* vertical_;
};

}  // namespace travia

/*
 * Paints a button as a swatch of its current colour over a checkerboard. Setting a colour only
 * stores and repaints it; no signal tells the owner.
 */
#include "ui/kit/PozoColor.h"

#include <QPainter>
#include <QPainterPath>

namespace travia {

PozoColor::PozoColor(QWidget* padre) : QAbstractButton(padre) {
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

void PozoColor::establecerColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void PozoColor::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
  QPainterPath forma;
  forma.addRoundedRect(r, 4, 4);
  p.setClipPath(forma);
  const int lado = 6;
  for (int y = 0; y < height(); y += lado) {
    for (int x = 0; x < width(); x += lado) {
      // x and y are multiples of 6, so the sum over 6 is column plus row, and its parity
      // alternates the greys.
      p.fillRect(x, y, lado, lado, ((x + y) / lado) % 2 == 0 ? QColor(200, 200, 200) : QColor(120, 120, 120));
    }
  }
  p.fillRect(r, color_);
  // The clip ends before the outline, or it would cut the outer half of the stroke.
  p.setClipping(false);
  p.setPen(QPen(QColor(255, 255, 255, hasFocus() ? 160 : 40), 1));
  p.drawPath(forma);
}

}  // namespace travia

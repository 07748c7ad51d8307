/*
 * Fits a line of text to the width it is given, by font size first and ellipsis second. Both
 * choices are worked out again from the current width at each paint, and the text is measured in
 * the same font it is drawn in.
 */
#include "ui/kit/RotuloEncogible.h"

#include <QPainter>

#include <cmath>

namespace travia {

RotuloEncogible::RotuloEncogible(QWidget* padre, double menor) : QLabel(padre), menor_(menor) {
  // Ignored makes the layout disregard the text's width.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QFont RotuloEncogible::letraMostrada() const {
  QFont f = font();
  // pixelSize() is −1 for a font set in points; QFontInfo gives the size really used.
  const int base = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
  // Rounded up: 13 px at 0.7 is 9.1, so 10 is the smallest size tried.
  const int minimo = std::max(1, static_cast<int>(std::ceil(base * menor_)));
  const int ancho = contentsRect().width();
  for (int px = base; px >= minimo; --px) {
    f.setPixelSize(px);
    if (QFontMetrics(f).horizontalAdvance(text()) <= ancho) return f;
  }
  return f;
}

QString RotuloEncogible::textoMostrado() const {
  const QFontMetrics medidas(letraMostrada());
  const int ancho = contentsRect().width();
  // Measured as the size was chosen: the eliding's own rounding may cut a text that just fits.
  if (medidas.horizontalAdvance(text()) <= ancho) return text();
  return medidas.elidedText(text(), Qt::ElideRight, ancho);
}

QSize RotuloEncogible::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void RotuloEncogible::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(letraMostrada());
  p.setPen(palette().color(foregroundRole()));
  p.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, textoMostrado());
}

}  // namespace travia

/*
 * Sizes and paints a one-line label whose shortening is left to RotuloLineas. The text is
 * shortened again at each paint from the current width, so a resize needs no stored result.
 */
#include "ui/kit/RotuloCausa.h"

#include <QPainter>

#include <algorithm>

#include "ui/kit/RotuloLineas.h"

namespace travia {

namespace {

// Wide enough for the start of a cause when the row has no more to give.
constexpr int kCaracteresMinimos = 14;

}  // namespace

// Plain text, so characters such as "<" in a cause are not taken as markup.
RotuloCausa::RotuloCausa(QWidget* padre) : QLabel(padre) { setTextFormat(Qt::PlainText); }

QString RotuloCausa::textoMostrado() const {
  return RotuloLineas::acortarParte(text(), font(), contentsRect().width());
}

QSize RotuloCausa::sizeHint() const {
  const QMargins m = contentsMargins();
  return {fontMetrics().horizontalAdvance(text()) + m.left() + m.right(),
          fontMetrics().height() + m.top() + m.bottom()};
}

QSize RotuloCausa::minimumSizeHint() const {
  const QSize entero = sizeHint();
  // A text shorter than 14 average characters asks only for its own width.
  return {std::min(entero.width(), fontMetrics().averageCharWidth() * kCaracteresMinimos), entero.height()};
}

void RotuloCausa::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  p.setPen(palette().color(foregroundRole()));
  p.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, textoMostrado());
}

}  // namespace travia

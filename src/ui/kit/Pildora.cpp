/*
 * Draws a coloured capsule and sizes itself to its text. sizeHint() and paintEvent() share the
 * same spacing constants and the same font, so a change to one side must be matched in the other
 * or the text will no longer fit.
 */
#include "ui/kit/Pildora.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace travia {

namespace {
constexpr double kPunto = 7, kSeparacion = 5, kLados = 9, kArribaAbajo = 4;
}

Pildora::Pildora(QColor color, QWidget* padre) : QWidget(padre), color_(color) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont Pildora::letra() const {
  QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  f.setPixelSize(12);
  f.setWeight(QFont::ExtraBold);
  return f;
}

void Pildora::establecerTexto(const QString& texto) {
  if (texto == texto_) return;
  // In a fixed-width font the character count settles the width, so a change from "00:59" to
  // "01:00" repaints without a new layout pass.
  const bool otroAncho = texto.size() != texto_.size();
  texto_ = texto;
  if (otroAncho) updateGeometry();
  update();
}

QSize Pildora::sizeHint() const {
  QFontMetricsF m(letra());
  const double ancho = kLados * 2 + kPunto + kSeparacion + m.horizontalAdvance(texto_);
  const double alto = kArribaAbajo * 2 + std::max(kPunto, m.height());
  // Rounded up, so a fractional text width is not cut. The text adds to a fixed 30 px (two sides
  // of 9, the dot's 7, the gap's 5).
  return {int(std::ceil(ancho)), int(std::ceil(alto))};
}

void Pildora::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r(rect());
  QPainterPath capsula;
  // A radius of half the height makes both ends semicircles.
  capsula.addRoundedRect(r, r.height() / 2, r.height() / 2);
  p.fillPath(capsula, color_);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(kLados, (r.height() - kPunto) / 2, kPunto, kPunto));
  p.setPen(Qt::white);
  p.setFont(letra());
  p.drawText(QRectF(kLados + kPunto + kSeparacion, 0, r.width(), r.height()), Qt::AlignVCenter | Qt::AlignLeft,
             texto_);
}

}  // namespace travia

/*
 * Paints a checkable button as a sliding switch; the base class flips the state on a click, and
 * painting only reads it. The size is fixed by sizeHint together with the fixed policy.
 */
#include "ui/kit/Interruptor.h"

#include <QPainter>

#include "ui/kit/Paleta.h"

namespace travia {

namespace {
constexpr int ancho = 30;
constexpr int alto = 18;
}  // namespace

Interruptor::Interruptor(QWidget* padre) : QAbstractButton(padre) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Interruptor::sizeHint() const { return {ancho, alto}; }

void Interruptor::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(0.4);
  // The half-pixel inset puts the 1 px outline on whole pixels, and the track stays vertically
  // centred if the widget is taller.
  const QRectF pista(0.5, (height() - alto) / 2.0 + 0.5, ancho - 1, alto - 1);
  const double radio = pista.height() / 2;
  if (isChecked()) {
    p.setPen(Qt::NoPen);
    p.setBrush(Paleta::deckA());
  } else {
    QColor borde(Qt::white);
    borde.setAlphaF(0.35F);
    QColor relleno(Qt::white);
    relleno.setAlphaF(0.12F);
    p.setPen(QPen(borde, 1));
    p.setBrush(relleno);
  }
  p.drawRoundedRect(pista, radio, radio);
  const double diametro = pista.height() - 4;
  // The knob is 17 − 4 = 13 px wide, so its left edge moves from 2.5 when off to 14.5 when on.
  const double x = isChecked() ? pista.right() - 2 - diametro : pista.left() + 2;
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(x, pista.top() + 2, diametro, diametro));
}

}  // namespace travia

/*
 * Paints a two-state button whose text adapts to the width it is given. letraDibujada() measures
 * the text against the current width, and paintEvent() draws at that size and elides whatever
 * still does not fit. The size is worked out again on each paint and not stored, so a resize or a
 * new text needs no extra bookkeeping.
 */
#include "ui/kit/BotonDJ.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "ui/kit/Paleta.h"

namespace travia {

namespace {
constexpr double kMargen = 6;  // keeps the text off the rounded corners
}

BotonDJ::BotonDJ(const QString& texto, Estilo estilo, QWidget* padre) : QAbstractButton(padre), estilo_(estilo) {
  setText(texto);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  if (estilo_.ancho) {
    setFixedSize(*estilo_.ancho, estilo_.alto);
  } else {
    setFixedHeight(estilo_.alto);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
}

void BotonDJ::establecerActivo(bool activo) {
  if (activo_ == activo) return;
  activo_ = activo;
  update();
}

// Steps down half a point at a time until the text fits or the floor is reached. From 10.5 the
// floor is 6.3: the sizes tried run 10.5, 10.0 … 6.5, and the next step, 6.0, is raised to 6.3,
// which is returned without measuring. The available width is held to at least 1, since a button
// narrower than both margins would make it negative.
double BotonDJ::letraDibujada() const {
  const double disponible = std::max(1.0, width() - 2 * kMargen);
  double tam = estilo_.letra;
  const double minimo = estilo_.letra * 0.6;
  while (tam > minimo) {
    QFontMetricsF m(Paleta::letra(tam, QFont::Bold));
    if (m.horizontalAdvance(text()) <= disponible) break;
    tam = std::max(minimo, tam - 0.5);
  }
  return tam;
}

QSize BotonDJ::sizeHint() const {
  if (estilo_.ancho) return {*estilo_.ancho, estilo_.alto};
  QFontMetricsF m(Paleta::letra(estilo_.letra, QFont::Bold));
  // The extra 1 makes up for the cut to int: an advance of 50.4 gives 63.4, so 63, which leaves 51
  // between the margins and the text keeps its full size.
  return {int(m.horizontalAdvance(text()) + 2 * kMargen + 1), estilo_.alto};
}

// Lower than the width in sizeHint() for most texts, so a layout may squeeze the button and let
// the text shrink.
QSize BotonDJ::minimumSizeHint() const { return {estilo_.ancho.value_or(20), estilo_.alto}; }

void BotonDJ::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath forma;
  // The half-pixel inset centres the 1-pixel outline on whole pixels and keeps it inside the
  // widget.
  forma.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
  if (activo_) {
    p.fillPath(forma, estilo_.color);
  } else {
    QColor fondo(Qt::white);
    fondo.setAlphaF(0.07F);
    p.fillPath(forma, fondo);
    QColor borde = estilo_.color;
    borde.setAlphaF(0.3F);
    p.setPen(QPen(borde, 1));
    p.drawPath(forma);
  }
  p.setFont(Paleta::letra(letraDibujada(), QFont::Bold));
  p.setPen(activo_ ? QColor(Qt::black) : estilo_.color);
  const QRectF caja = QRectF(rect()).adjusted(kMargen, 0, -kMargen, 0);
  const QString visible = QFontMetricsF(p.font()).elidedText(text(), Qt::ElideRight, caja.width());
  p.drawText(caja, Qt::AlignCenter, visible);
}

}  // namespace travia

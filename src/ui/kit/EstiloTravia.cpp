#include "ui/kit/EstiloTravia.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>

#include "ui/kit/Paleta.h"

namespace travia {

EstiloTravia::EstiloTravia() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void EstiloTravia::drawPrimitive(PrimitiveElement elemento, const QStyleOption* opcion, QPainter* pintor,
                                 const QWidget* widget) const {
  if (elemento != PE_IndicatorCheckBox) {
    QProxyStyle::drawPrimitive(elemento, opcion, pintor, widget);
    return;
  }
  const bool marcada = opcion->state & State_On;
  const bool intermedia = opcion->state & State_NoChange;
  pintor->save();
  pintor->setRenderHint(QPainter::Antialiasing);
  if (!(opcion->state & State_Enabled)) pintor->setOpacity(0.45);
  // White keeps the edge at least 3:1 against the darkest panel and against the accent of a selected row
  // alike; the half-pixel inset keeps it one crisp pixel wide. Inside, the accent when on, the window's
  // darkest tone when off, so the edge stands out from the fill as well.
  QColor relleno = marcada || intermedia ? Paleta::deckA() : Paleta::fondo();
  if (opcion->state & State_Sunken) relleno = relleno.lighter(140);
  const QRectF caja = QRectF(opcion->rect).adjusted(0.5, 0.5, -0.5, -0.5);
  pintor->setPen(QPen(Qt::white, 1));
  pintor->setBrush(relleno);
  pintor->drawRoundedRect(caja, 2.5, 2.5);
  pintor->setBrush(Qt::NoBrush);
  const qreal w = caja.width();
  const qreal h = caja.height();
  if (marcada) {
    pintor->setPen(QPen(Qt::white, std::max<qreal>(1.5, w / 8), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath marca;
    marca.moveTo(caja.left() + w * 0.24, caja.top() + h * 0.52);
    marca.lineTo(caja.left() + w * 0.43, caja.top() + h * 0.72);
    marca.lineTo(caja.left() + w * 0.77, caja.top() + h * 0.30);
    pintor->drawPath(marca);
  } else if (intermedia) {
    pintor->setPen(QPen(Qt::white, std::max<qreal>(1.5, w / 8), Qt::SolidLine, Qt::RoundCap));
    pintor->drawLine(QPointF(caja.left() + w * 0.27, caja.center().y()),
                     QPointF(caja.right() - w * 0.27, caja.center().y()));
  }
  pintor->restore();
}

}  // namespace travia

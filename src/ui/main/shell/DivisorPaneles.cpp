/*
 * A thin horizontal handle that turns a vertical left-button drag into a clamped height. Press
 * records the pointer, each move saves the new height in QSettings and then reports it through
 * alCambiar, and release ends the drag.
 */
#include "ui/main/shell/DivisorPaneles.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>

#include <algorithm>

namespace travia {

namespace {
const char* const kClave = "travia.altoPaneles";
}

double DivisorPaneles::altoTrasArrastre(double inicio, double desplazamientoY) {
  // Screen y grows downwards, so dragging up gives a larger height: from 300, an offset of -40
  // yields 340 before the limits apply.
  return std::min(kMaximo, std::max(kMinimo, inicio - desplazamientoY));
}

double DivisorPaneles::altoGuardado() {
  bool ok = false;
  const double valor = QSettings().value(kClave, kInicial).toDouble(&ok);
  // A missing key already yields kInicial; this covers a stored value that does not convert to a
  // number.
  return ok ? valor : kInicial;
}

void DivisorPaneles::guardarAlto(double alto) { QSettings().setValue(kClave, alto); }

DivisorPaneles::DivisorPaneles(QWidget* padre) : QWidget(padre) {
  setFixedHeight(9);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::SizeVerCursor);
}

void DivisorPaneles::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor color(Qt::white);
  color.setAlphaF(0.18F);
  QPainterPath capsula;
  capsula.addRoundedRect(QRectF((width() - 70) / 2.0, (height() - 3) / 2.0, 70, 3), 1.5, 1.5);
  p.fillPath(capsula, color);
}

void DivisorPaneles::mousePressEvent(QMouseEvent* evento) {
  if (evento->button() != Qt::LeftButton) return;
  yPulsado_ = evento->globalPosition().y();
}

void DivisorPaneles::mouseMoveEvent(QMouseEvent* evento) {
  if (!(evento->buttons() & Qt::LeftButton)) return;
  // The start is taken at the first change, from the height in force then.
  if (!inicio_) inicio_ = altoGuardado();
  // The offset runs from the press, not from the previous move, so overshooting a limit and coming
  // back leaves no drift.
  const double alto = altoTrasArrastre(*inicio_, evento->globalPosition().y() - yPulsado_);
  guardarAlto(alto);
  if (alCambiar) alCambiar(alto);
}

void DivisorPaneles::mouseReleaseEvent(QMouseEvent*) { inicio_.reset(); }

}  // namespace travia

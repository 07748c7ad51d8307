/*
 * Builds the row and passes its widgets' signals on to the callbacks its owner sets. State enters
 * through mostrar and user actions leave through the callbacks. Each callback is tested when its
 * event fires, so it may be assigned after construction, and an unset one is skipped.
 */
#include "ui/settings/FilaFiltro.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>

#include "ui/base/TextoQt.h"
#include "ui/kit/Iconos.h"
#include "ui/kit/Paleta.h"

namespace travia {

FilaFiltro::FilaFiltro(QWidget* padre) : QWidget(padre) {
  auto* linea = new QHBoxLayout(this);
  linea->setContentsMargins(6, 4, 6, 4);
  casilla_ = new QCheckBox(this);
  casilla_->setAccessibleName(TQ("Activo"));
  linea->addWidget(casilla_);
  nombre_ = new QLabel(this);
  nombre_->setTextFormat(Qt::PlainText);
  // Ignored drops the text's width from the layout's sums, so a long name is clipped instead of
  // pushing the remove button out of the row.
  nombre_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  linea->addWidget(nombre_, 1);
  quitar_ = new QToolButton(this);
  quitar_->setIcon(Iconos::icono(QStringLiteral("minus.circle"), Paleta::texto2()));
  quitar_->setAutoRaise(true);
  quitar_->setAccessibleName(TQ("Quitar"));
  linea->addWidget(quitar_);
  connect(casilla_, &QCheckBox::clicked, this, [this](bool activo) {
    if (alActivar) alActivar(activo);
  });
  connect(quitar_, &QToolButton::clicked, this, [this] {
    if (alQuitar) alQuitar();
  });
}

void FilaFiltro::mostrar(const QString& nombre, bool activo, bool elegida) {
  if (nombre_->text() != nombre) nombre_->setText(nombre);
  // setChecked does not emit clicked, but it does emit toggled; the blocker keeps that from anyone
  // listening on casilla().
  const QSignalBlocker bloqueo(casilla_);
  casilla_->setChecked(activo);
  if (elegida_ != elegida) {
    elegida_ = elegida;
    update();
  }
}

void FilaFiltro::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(elegida_ ? Paleta::deckA() : QColor(255, 255, 255, 10));
  p.drawRoundedRect(QRectF(rect()), 5, 5);
}

void FilaFiltro::mousePressEvent(QMouseEvent* evento) {
  // The base call still uses this row afterwards, so alElegir must not delete it directly.
  if (evento->button() == Qt::LeftButton && alElegir) alElegir();
  QWidget::mousePressEvent(evento);
}

}  // namespace travia

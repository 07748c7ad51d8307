/*
 * Draws the rounded background on which a dock's content sits, and sets up the two kinds of small
 * label used with it. The labels only change font and text colour and leave the drawing to QLabel.
 */
#include "ui/kit/Panel.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/kit/Paleta.h"

namespace travia {

// Building the layout with this widget as parent installs it here and gives the widget its
// ownership.
Panel::Panel(QWidget* padre, int relleno) : QWidget(padre), contenido_(new QVBoxLayout(this)) {
  contenido_->setContentsMargins(relleno, relleno, relleno, relleno);
  contenido_->setSpacing(6);
}

void Panel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel in from each side, so the 1 px outline, centred on its path, covers whole pixels
  // and is not clipped.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath forma;
  forma.addRoundedRect(r, 9, 9);
  p.fillPath(forma, Paleta::panel());
  QColor borde(Qt::white);
  borde.setAlphaF(0.06F);
  p.setPen(QPen(borde, 1));
  p.drawPath(forma);
}

CabeceraPanel::CabeceraPanel(const QString& titulo, QWidget* padre) : QLabel(titulo, padre) {
  setFont(Paleta::letra(11, QFont::Bold));
  // Edits a copy of the palette, so the other roles stay as they were.
  QPalette p = palette();
  p.setColor(QPalette::WindowText, Paleta::texto2());
  setPalette(p);
  setContentsMargins(0, 0, 0, 2);
}

Etiqueta::Etiqueta(const QString& texto, QWidget* padre) : QLabel(texto, padre) {
  setFont(Paleta::letra(8.5, QFont::Bold));
  QPalette p = palette();
  p.setColor(QPalette::WindowText, Paleta::texto2());
  setPalette(p);
  setWordWrap(false);
}

}  // namespace travia

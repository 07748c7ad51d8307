/*
 * Draws the shared background of a dock row, repainting when its highlight changes, and gives a
 * rename field the keyboard with its text selected.
 */
#include "ui/main/docks/FilaLista.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include "ui/kit/Paleta.h"

namespace travia {

FilaLista::FilaLista(QWidget* padre) : QWidget(padre) { setContentsMargins(8, 5, 8, 5); }

void FilaLista::establecerResaltada(bool resaltada) {
  // Setting the same state again costs no repaint.
  if (resaltada == resaltada_) return;
  resaltada_ = resaltada;
  update();
}

void FilaLista::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath forma;
  forma.addRoundedRect(QRectF(rect()), 5, 5);
  p.fillPath(forma, resaltada_ ? Paleta::deckA() : QColor(255, 255, 255, 10));
}

void editarEnSitio(QLineEdit& campo) {
  // Focus comes first, then the selection.
  campo.setFocus(Qt::OtherFocusReason);
  campo.selectAll();
}

}  // namespace travia

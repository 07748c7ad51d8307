/*
 * Builds labels styled from the shared palette; with a parent given, Qt deletes the label along
 * with it.
 */
#include "ui/kit/Rotulos.h"

#include <QLabel>

#include "ui/kit/Paleta.h"

namespace travia {

QLabel* crearLeyenda(const QString& texto, QWidget* padre, double letra) {
  auto* l = new QLabel(texto, padre);
  l->setWordWrap(true);
  l->setFont(Paleta::letra(letra));
  // Edits a copy of the label's palette, so its other colour roles stay.
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, Paleta::texto2());
  l->setPalette(p);
  return l;
}

QLabel* crearTitular(const QString& texto, QWidget* padre) {
  auto* l = new QLabel(texto, padre);
  l->setFont(Paleta::letra(13, QFont::Bold));
  return l;
}

}  // namespace travia

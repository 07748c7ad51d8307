#include "ui/kit/ListaDesplazable.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/kit/Paleta.h"

namespace travia {

ListaDesplazable crearListaDesplazable(QWidget* padre, int espacio) {
  auto* area = new QScrollArea(padre);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The dock's own panel shows through; the palette alone would paint the viewport.
  area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  auto* interior = new QWidget;
  auto* columna = new QVBoxLayout(interior);
  columna->setContentsMargins(0, 0, 0, 0);
  columna->setSpacing(espacio);
  area->setWidget(interior);
  return {area, columna};
}

QLabel* crearPista(const QString& texto, QWidget* padre) {
  auto* pista = new QLabel(texto, padre);
  pista->setWordWrap(true);
  pista->setFont(Paleta::letra(10));
  QPalette p = pista->palette();
  p.setColor(QPalette::WindowText, Paleta::texto2());
  pista->setPalette(p);
  return pista;
}

}  // namespace travia

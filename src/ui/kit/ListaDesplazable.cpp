#include "ui/kit/ListaDesplazable.h"

#include <QScrollArea>
#include <QVBoxLayout>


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

}  // namespace travia

#pragma once

class QLabel;
class QScrollArea;
class QString;
class QVBoxLayout;
class QWidget;

namespace travia {

// A dock's vertical list: a frameless, transparent scroll area, scrolled
// vertically only, whose content is a column with `espacio` between rows.
// Thread: main thread.
struct ListaDesplazable {
  QScrollArea* area;
  QVBoxLayout* columna;
};
ListaDesplazable crearListaDesplazable(QWidget* padre, int espacio);

// The hint an empty list shows in its place: caption size, secondary colour, wrapped.
QLabel* crearPista(const QString& texto, QWidget* padre);

}  // namespace travia

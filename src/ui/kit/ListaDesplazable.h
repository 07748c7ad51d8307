#pragma once

class QScrollArea;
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

}  // namespace travia

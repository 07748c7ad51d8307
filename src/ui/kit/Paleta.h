#pragma once

#include <QColor>
#include <QFont>

class QApplication;

namespace travia {

// The interface's colours and its one dark look. The design's system colours
// are the fixed dark-mode values, so the interface looks the same on every
// desktop theme.
// Thread: main thread.
namespace Paleta {

QColor fondo();
QColor panel();
QColor panel2();
QColor texto2();
QColor deckA();
QColor deckB();
QColor deckC();
QColor deckD();

QColor rojo();
QColor naranja();
QColor verde();
QColor amarillo();

// Fusion (with the few parts EstiloTravia draws its own way) and the dark
// palette built from the colours above.
void aplicar(QApplication& aplicacion);

// The application's font at `pixeles` logical pixels: sizes are pixels, never
// points, or Linux's 96 dpi would make every text a third larger.
QFont letra(double pixeles, QFont::Weight peso = QFont::Normal);

}  // namespace Paleta
}  // namespace travia

/*
 * Supplies the interface's colours, installs the style and dark palette on the application, and
 * hands out its fonts. The colour functions build a fresh value on each call and hold no state, so
 * painting code can ask for them directly. aplicar() also sets the application font, which letra()
 * later copies, so fonts requested before it would start from a different base.
 */
#include "ui/kit/Paleta.h"

#include <QApplication>
#include <QPalette>

#include <cmath>

#include "ui/kit/EstiloTravia.h"

namespace travia::Paleta {

namespace {
// QColor::fromRgbF takes each channel in 0…1; the system colours further down use 0…255 integers
// instead.
QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }
}  // namespace

QColor fondo() { return rgb(0.045, 0.07, 0.11); }
QColor panel() { return rgb(0.075, 0.11, 0.17); }
QColor panel2() { return rgb(0.1, 0.145, 0.215); }
QColor texto2() { return rgb(0.584, 0.671, 0.773); }
QColor deckA() { return rgb(0.24, 0.55, 1.0); }
QColor deckB() { return rgb(0.96, 0.3, 0.27); }
QColor deckC() { return rgb(0.25, 0.78, 0.42); }
QColor deckD() { return rgb(0.98, 0.68, 0.2); }

QColor rojo() { return QColor(255, 69, 58); }
QColor naranja() { return QColor(255, 159, 10); }
QColor verde() { return QColor(48, 209, 88); }
QColor amarillo() { return QColor(255, 214, 10); }

void aplicar(QApplication& aplicacion) {
  // The application takes ownership of the style, so it is not deleted here.
  aplicacion.setStyle(new EstiloTravia);
  QPalette p;
  const QColor blanco(Qt::white);
  p.setColor(QPalette::Window, fondo());
  p.setColor(QPalette::WindowText, blanco);
  p.setColor(QPalette::Base, panel());
  p.setColor(QPalette::AlternateBase, panel2());
  p.setColor(QPalette::Button, panel());
  p.setColor(QPalette::ButtonText, blanco);
  p.setColor(QPalette::Text, blanco);
  p.setColor(QPalette::BrightText, blanco);
  p.setColor(QPalette::ToolTipBase, panel2());
  p.setColor(QPalette::ToolTipText, blanco);
  p.setColor(QPalette::Highlight, deckA());
  p.setColor(QPalette::HighlightedText, blanco);
  p.setColor(QPalette::PlaceholderText, texto2());
  p.setColor(QPalette::Link, deckA());
  // setColor without a group writes all the groups, so the disabled colours have to come after the
  // plain ones or they would be overwritten.
  for (auto rol : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, rol, texto2().darker(140));
  }
  aplicacion.setPalette(p);
  QFont base = aplicacion.font();
  base.setPixelSize(13);
  aplicacion.setFont(base);
}

QFont letra(double pixeles, QFont::Weight peso) {
  QFont f = QApplication::font();
  // Rounds to whole pixels, halves upwards: 8.5 gives 9. Qt needs a pixel size above zero, hence
  // the floor of 1.
  f.setPixelSize(std::max(1, int(std::lround(pixeles))));
  f.setWeight(peso);
  return f;
}

}  // namespace travia::Paleta

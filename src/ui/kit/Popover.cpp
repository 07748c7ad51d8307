#include "ui/kit/Popover.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace travia {

Popover::Popover(QWidget* padre) : QFrame(padre, Qt::Popup) {
  setAttribute(Qt::WA_DeleteOnClose);
  setFrameShape(QFrame::StyledPanel);
}

void Popover::abrirEn(QWidget* boton) {
  ensurePolished();
  adjustSize();
  const QRect enPantalla(boton->mapToGlobal(QPoint(0, 0)), boton->size());
  QScreen* pantalla = boton->screen() ? boton->screen() : QGuiApplication::primaryScreen();
  const QRect zona = pantalla->availableGeometry();
  move(posicion(enPantalla, size(), zona));
  show();
  // Only once shown are its final size and any frame the platform puts around it known: placed again when
  // they change where it has to go.
  const QPoint final = posicion(enPantalla, frameGeometry().size(), zona);
  if (final != pos()) move(final);
}

QPoint Popover::posicion(const QRect& boton, const QSize& tamano, const QRect& pantalla) {
  // Held inside the screen; one larger than the screen keeps its top-left corner on it.
  auto dentro = [](int v, int menor, int largo, int limite) { return std::max(menor, std::min(v, limite - largo)); };
  const int limiteX = pantalla.x() + pantalla.width();
  const int limiteY = pantalla.y() + pantalla.height();
  const int x = dentro(boton.x() + boton.width() / 2 - tamano.width() / 2, pantalla.x(), tamano.width(), limiteX);
  const int abajo = boton.y() + boton.height();
  if (abajo + tamano.height() <= limiteY) return {x, abajo};
  const int arriba = boton.y() - tamano.height();
  if (arriba >= pantalla.y()) return {x, arriba};
  // Room on neither side: the side with more of it, moved as far as the screen requires.
  const bool masAbajo = limiteY - abajo >= boton.y() - pantalla.y();
  return {x, dentro(masAbajo ? abajo : arriba, pantalla.y(), tamano.height(), limiteY)};
}

}  // namespace travia

/*
 * Builds a row of icon buttons from the actions it is handed, in the order they appear on screen.
 * Each action is moved into its button's click handler, and the tooltips are translated once, at
 * construction.
 */
#include "ui/kit/BotonesLista.h"

#include <QHBoxLayout>
#include <QToolButton>

#include "ui/base/TextoQt.h"
#include "ui/kit/Iconos.h"
#include "ui/kit/Paleta.h"

namespace travia {

QToolButton* botonIcono(const QString& clave, const QString& ayuda, QWidget* padre) {
  auto* b = new QToolButton(padre);
  b->setAutoRaise(true);
  b->setIcon(Iconos::icono(clave, Paleta::texto2()));
  b->setToolTip(ayuda);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

BotonesLista::BotonesLista(Acciones a, QWidget* padre) : QWidget(padre) {
  auto* fila = new QHBoxLayout(this);
  fila->setContentsMargins(0, 4, 0, 0);
  fila->setSpacing(10);
  auto boton = [&](QToolButton*& b, const char* clave, const char* ayuda, std::function<void()> accion) {
    // Without an action the member pointer stays null, so its getter returns null and callers must
    // check it.
    if (!accion) return;
    b = botonIcono(QString::fromLatin1(clave), TQ(ayuda), this);
    connect(b, &QToolButton::clicked, this, [accion = std::move(accion)] { accion(); });
    fila->addWidget(b);
  };
  // A given menu wins over the agregar action, which is then ignored, and agregar_ stays null.
  if (a.agregarMenu) {
    a.agregarMenu->setParent(this);
    fila->addWidget(a.agregarMenu);
  } else {
    boton(agregar_, "plus", "Agregar", std::move(a.agregar));
  }
  boton(quitar_, "minus", "Quitar", std::move(a.quitar));
  boton(propiedades_, "gearshape", "Propiedades", std::move(a.propiedades));
  // The stretch takes the spare width, pushing the two move buttons to the right edge.
  fila->addStretch(1);
  boton(subir_, "chevron.up", "Subir", std::move(a.subir));
  boton(bajar_, "chevron.down", "Bajar", std::move(a.bajar));
}

}  // namespace travia

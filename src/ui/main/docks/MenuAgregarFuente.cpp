/*
 * Builds the popup that adds an element to the edited canvas: a brand-new source, another use of
 * an existing source, or a scene nested as one. The button refills its menu on opening, and the
 * static filler works on whatever menu it is given. Entries keep ids and the canvas by value and
 * call the engine only when triggered.
 */
#include "ui/main/docks/MenuAgregarFuente.h"

#include <QMenu>

#include "engine/MotorTravia.h"
#include "sources/CatalogoFuentes.h"
#include "ui/base/ContextoVentana.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/Iconos.h"
#include "ui/kit/Paleta.h"

namespace travia {

MenuAgregarFuente::MenuAgregarFuente(ContextoVentana& contexto, QWidget* padre)
    : QToolButton(padre), contexto_(contexto) {
  setAutoRaise(true);
  setIcon(Iconos::icono(QStringLiteral("plus"), Paleta::texto2()));
  setToolTip(TQ("Agregar fuente"));
  setPopupMode(QToolButton::InstantPopup);
  setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
  auto* menu = new QMenu(this);
  setMenu(menu);
  // aboutToShow fires before the menu appears, so the lists match the engine's state; without the
  // clear, entries would pile up with each opening.
  connect(menu, &QMenu::aboutToShow, this, [this, menu] {
    menu->clear();
    llenar(*menu, contexto_, contexto_.motor->lienzoEditado());
  });
}

void MenuAgregarFuente::llenar(QMenu& menu, ContextoVentana& contexto, Orientacion o) {
  // The actions reach the engine through the context, which outlives every window.
  ContextoVentana* c = &contexto;
  for (const TipoFuenteCaptura& t : CatalogoFuentes::tipos()) {
    const std::string tipo = t.id;
    menu.addAction(Iconos::icono(aQ(t.icono), Paleta::texto2()), TQ(t.nombre), [c, tipo, o] {
      // Properties open only when the engine returns an id; otherwise the entry ends there.
      if (auto id = c->motor->agregarFuente(tipo, std::nullopt, std::nullopt, o)) c->motor->establecerPropiedadesDe(*id);
    });
  }
  menu.addSeparator();
  QMenu* existentes = menu.addMenu(TQ("Agregar una fuente existente"));
  for (const DefinicionFuente& f : contexto.motor->coleccion().fuentes) {
    // The entry outlives this loop, so it captures copies, not `f`.
    const std::string tipo = f.tipo;
    const Uuid id = f.id;
    existentes->addAction(aQ(f.nombre), [c, tipo, id, o] { c->motor->agregarFuente(tipo, std::nullopt, id, o); });
  }
  QMenu* anidadas = menu.addMenu(TQ("Escena (anidada)"));
  for (const DefinicionEscena& e : contexto.motor->escenas(o)) {
    // Never the edited scene, nor one that already holds it: it would be drawn inside itself.
    if (!contexto.motor->admiteEscenaAnidada(e.id, o)) continue;
    const Uuid id = e.id;
    anidadas->addAction(aQ(e.nombre), [c, id, o] { c->motor->agregarFuente("escena", std::nullopt, id, o); });
  }
}

}  // namespace travia

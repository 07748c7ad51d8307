/*
 * Builds the context menu for whatever is selected on a canvas, as a list of entries carrying the
 * functions to run later. Labels, the canvas size and the choice of entries are fixed while the
 * menu is built, but the element is looked up again when an action runs, because the documents may
 * have changed in between. Element actions pass through sobreElemento, which drops them if the
 * owner or the element is gone, and then edit through ElementosMotor.
 */
#include "engine/editing/MenuElemento.h"

#include <cmath>
#include <utility>

#include "compositor/LienzoRender.h"
#include "engine/documents/DocumentosMotor.h"
#include "engine/editing/ElementosMotor.h"
#include "engine/editing/SeleccionMotor.h"
#include "foundation/Idioma.h"

namespace travia {

MenuElemento::MenuElemento(Contexto contexto) : c_(std::move(contexto)) {}

// Every action finds its element again when it runs; one that is gone by
// then is left alone.
std::function<void()> MenuElemento::sobreElemento(const Uuid& e, std::function<void()> hacer) {
  // The entry can outlive this object, so vida is locked before c_ is read, and the order of the
  // && matters: with vida expired, the right side would use a dangling this. The id is captured by
  // value for the same reason.
  return [vida = c_.vida, this, e, hacer = std::move(hacer)] {
    const auto viva = vida.lock();
    if (viva && c_.elementos.definicionElemento(e)) hacer();
  };
}

std::vector<EntradaMenu> MenuElemento::entradas(Orientacion o) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto id = c_.seleccion.seleccion(o);
  // A selected id whose element no longer exists gives an empty optional too, and so the same
  // short menu as no selection.
  const auto elemento = id ? c_.elementos.definicionElemento(*id) : std::nullopt;
  if (!elemento) {
    // There is no element to look up here, so this action checks vida by itself instead of using
    // sobreElemento.
    return {EntradaMenu::item(T("Agregar fuente…"), [vida = c_.vida, this, o] {
      if (const auto viva = vida.lock()) c_.pedirAgregarFuente(o);
    })};
  }
  const Uuid e = elemento->id;
  // Captures by reference because it is called only while the menu is being built. The function it
  // returns holds its own copies of e and cambio, so it stays valid after this method ends.
  auto transformar = [&](std::function<void(ElementoEscena&)> cambio) {
    return sobreElemento(e, [this, e, cambio = std::move(cambio)] { c_.elementos.transformar(e, cambio); });
  };
  // The canvas's size when the menu was built.
  const FormatoVideo f = c_.compositor.lienzo(o)->formato();
  const Tamano lienzo{static_cast<double>(f.ancho), static_cast<double>(f.alto)};

  // Turning left adds 270 instead of subtracting 90, so an angle from 0 up to 360 never goes
  // negative: 0 becomes 270, and 90 becomes 360, which fmod brings back to 0. Flipping negates the
  // scale, so a second flip undoes the first.
  std::vector<EntradaMenu> transformaciones{
      EntradaMenu::item(T("Ajustar a la pantalla"), transformar([lienzo](ElementoEscena& x) {
                          x.ajustarALienzo(lienzo, TipoAjusteCaja::escalarDentro);
                        })),
      EntradaMenu::item(T("Estirar a la pantalla"), transformar([lienzo](ElementoEscena& x) {
                          x.ajustarALienzo(lienzo, TipoAjusteCaja::estirar);
                        })),
      EntradaMenu::item(T("Centrar en la pantalla"), transformar([lienzo](ElementoEscena& x) {
                          const Tamano t = x.tamanoRecortado();
                          // The position worked out next is that of the top-left corner, so the
                          // alignment has to be set to match.
                          x.alineacion = AlineacionElemento::arribaIzquierda;
                          // A flipped element has a negative scale, hence the abs. On a canvas
                          // 1920 wide, an element 400 wide at scale -0.5 covers 200, so x is (1920
                          // - 200) / 2 = 860.
                          x.posicion = {(lienzo.ancho - t.ancho * std::abs(x.escala.ancho)) / 2,
                                        (lienzo.alto - t.alto * std::abs(x.escala.alto)) / 2};
                        })),
      EntradaMenu::item(T("Voltear horizontalmente"),
                        transformar([](ElementoEscena& x) { x.escala.ancho = -x.escala.ancho; })),
      EntradaMenu::item(T("Voltear verticalmente"),
                        transformar([](ElementoEscena& x) { x.escala.alto = -x.escala.alto; })),
      EntradaMenu::item(T("Girar 90° a la derecha"),
                        transformar([](ElementoEscena& x) { x.rotacion = std::fmod(x.rotacion + 90, 360); })),
      EntradaMenu::item(T("Girar 90° a la izquierda"),
                        transformar([](ElementoEscena& x) { x.rotacion = std::fmod(x.rotacion + 270, 360); })),
      EntradaMenu::separacion(),
      // The saved crop goes too: the next reconciliation would otherwise
      // bring back a crop the operator just saw cleared.
      EntradaMenu::item(
          T("Restablecer la transformación"),
          sobreElemento(e,
                        [this, e] {
                          c_.elementos.transformar(e, [](ElementoEscena& x) { x.restablecerTransformacion(); });
                          c_.elementos.actualizarElemento(e, [](DefinicionElemento& d) { d.recorte = {}; });
                        })),
  };
  std::vector<EntradaMenu> orden{
      EntradaMenu::item(T("Subir"), sobreElemento(e, [this, e] { c_.elementos.moverElemento(e, 1); })),
      EntradaMenu::item(T("Bajar"), sobreElemento(e, [this, e] { c_.elementos.moverElemento(e, -1); })),
      EntradaMenu::item(T("Al frente"), sobreElemento(e, [this, e] { c_.elementos.alExtremo(e, true); })),
      EntradaMenu::item(T("Al fondo"), sobreElemento(e, [this, e] { c_.elementos.alExtremo(e, false); })),
  };

  std::vector<EntradaMenu> menu;
  menu.push_back(EntradaMenu::grupo(T("Transformar"), std::move(transformaciones)));
  menu.push_back(EntradaMenu::grupo(T("Orden"), std::move(orden)));
  menu.push_back(EntradaMenu::separacion());
  // The label follows the state at the time the menu is built, while the action negates the value
  // it finds when it runs.
  menu.push_back(EntradaMenu::item(elemento->visible ? T("Ocultar") : T("Mostrar"), sobreElemento(e, [this, e] {
                                     c_.elementos.actualizarElemento(
                                         e, [](DefinicionElemento& d) { d.visible = !d.visible; });
                                   })));
  menu.push_back(EntradaMenu::item(elemento->bloqueado ? T("Desbloquear") : T("Bloquear"), sobreElemento(e, [this, e] {
                                     c_.elementos.actualizarElemento(
                                         e, [](DefinicionElemento& d) { d.bloqueado = !d.bloqueado; });
                                   })));
  menu.push_back(EntradaMenu::separacion());
  // A nested scene has neither filters nor properties of its own.
  if (c_.documentos.coleccion().fuente(elemento->fuente)) {
    const Uuid fuente = elemento->fuente;
    // sobreElemento only makes sure of the element, so the source is looked up again before its
    // window is asked for.
    menu.push_back(EntradaMenu::item(T("Filtros…"), sobreElemento(e, [this, fuente] {
                                       if (c_.documentos.coleccion().fuente(fuente)) c_.abrirFiltros(fuente);
                                     })));
    menu.push_back(EntradaMenu::item(T("Propiedades…"), sobreElemento(e, [this, fuente] {
                                       if (c_.documentos.coleccion().fuente(fuente)) c_.abrirPropiedades(fuente);
                                     })));
  }
  menu.push_back(EntradaMenu::item(T("Quitar"), sobreElemento(e, [this, e] { c_.elementos.quitarElemento(e); })));
  return menu;
}

}  // namespace travia

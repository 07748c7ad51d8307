// The context menu of a canvas's selected element.
#include <cmath>

#include "engine/MotorTravia.h"
#include "foundation/Idioma.h"

namespace travia {

std::vector<EntradaMenu> MotorTravia::menuElemento(Orientacion o) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const std::weak_ptr<MotorTravia> debil = weak_from_this();
  const auto id = seleccion(o);
  const auto elemento = id ? definicionElemento(*id) : std::nullopt;
  if (!elemento) {
    return {EntradaMenu::item(T("Agregar fuente…"), [debil, o] {
      if (auto motor = debil.lock()) motor->pedidosAgregarFuente_.emitir(o);
    })};
  }
  const Uuid e = elemento->id;
  // Every action finds its element again when it runs; one that is gone by
  // then is left alone.
  auto sobreElemento = [debil, e](std::function<void(MotorTravia&)> hacer) {
    return [debil, e, hacer = std::move(hacer)] {
      auto motor = debil.lock();
      if (motor && motor->definicionElemento(e)) hacer(*motor);
    };
  };
  auto transformar = [&](std::function<void(ElementoEscena&)> cambio) {
    return sobreElemento([e, cambio = std::move(cambio)](MotorTravia& m) { m.transformar(e, cambio); });
  };
  // The canvas's size when the menu was built.
  const FormatoVideo f = formato(o);
  const Tamano lienzo{static_cast<double>(f.ancho), static_cast<double>(f.alto)};

  std::vector<EntradaMenu> transformaciones{
      EntradaMenu::item(T("Ajustar a la pantalla"), transformar([lienzo](ElementoEscena& x) {
                          x.ajustarALienzo(lienzo, TipoAjusteCaja::escalarDentro);
                        })),
      EntradaMenu::item(T("Estirar a la pantalla"), transformar([lienzo](ElementoEscena& x) {
                          x.ajustarALienzo(lienzo, TipoAjusteCaja::estirar);
                        })),
      EntradaMenu::item(T("Centrar en la pantalla"), transformar([lienzo](ElementoEscena& x) {
                          const Tamano t = x.tamanoRecortado();
                          x.alineacion = AlineacionElemento::arribaIzquierda;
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
      EntradaMenu::item(T("Restablecer la transformación"), sobreElemento([e](MotorTravia& m) {
                          m.transformar(e, [](ElementoEscena& x) { x.restablecerTransformacion(); });
                          m.actualizarElemento(e, [](DefinicionElemento& d) { d.recorte = {}; });
                        })),
  };
  std::vector<EntradaMenu> orden{
      EntradaMenu::item(T("Subir"), sobreElemento([e](MotorTravia& m) { m.moverElemento(e, 1); })),
      EntradaMenu::item(T("Bajar"), sobreElemento([e](MotorTravia& m) { m.moverElemento(e, -1); })),
      EntradaMenu::item(T("Al frente"), sobreElemento([e](MotorTravia& m) { m.alExtremo(e, true); })),
      EntradaMenu::item(T("Al fondo"), sobreElemento([e](MotorTravia& m) { m.alExtremo(e, false); })),
  };

  std::vector<EntradaMenu> menu;
  menu.push_back(EntradaMenu::grupo(T("Transformar"), std::move(transformaciones)));
  menu.push_back(EntradaMenu::grupo(T("Orden"), std::move(orden)));
  menu.push_back(EntradaMenu::separacion());
  menu.push_back(EntradaMenu::item(elemento->visible ? T("Ocultar") : T("Mostrar"), sobreElemento([e](MotorTravia& m) {
                                     m.actualizarElemento(e, [](DefinicionElemento& d) { d.visible = !d.visible; });
                                   })));
  menu.push_back(EntradaMenu::item(elemento->bloqueado ? T("Desbloquear") : T("Bloquear"),
                                   sobreElemento([e](MotorTravia& m) {
                                     m.actualizarElemento(e, [](DefinicionElemento& d) { d.bloqueado = !d.bloqueado; });
                                   })));
  menu.push_back(EntradaMenu::separacion());
  // A nested scene has neither filters nor properties of its own.
  if (coleccion_.fuente(elemento->fuente)) {
    const Uuid fuente = elemento->fuente;
    menu.push_back(EntradaMenu::item(T("Filtros…"), sobreElemento([fuente](MotorTravia& m) {
                                       if (m.coleccion().fuente(fuente)) m.establecerFiltrosDe(fuente);
                                     })));
    menu.push_back(EntradaMenu::item(T("Propiedades…"), sobreElemento([fuente](MotorTravia& m) {
                                       if (m.coleccion().fuente(fuente)) m.establecerPropiedadesDe(fuente);
                                     })));
  }
  menu.push_back(EntradaMenu::item(T("Quitar"), sobreElemento([e](MotorTravia& m) { m.quitarElemento(e); })));
  return menu;
}

}  // namespace travia

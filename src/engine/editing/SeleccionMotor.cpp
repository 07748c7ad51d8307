// Selection and direct manipulation on a canvas: what a click, an arrow key,
// the delete key and the end of a drag do to the edited scene.
#include "engine/MotorTravia.h"

namespace travia {

std::shared_ptr<ElementoEscena> MotorTravia::elementoSeleccionadoRender(Orientacion o) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto id = seleccion(o);
  if (!id) return nullptr;
  auto it = vivos_.elementos.find(*id);
  return it == vivos_.elementos.end() ? nullptr : it->second;
}

Tamano MotorTravia::tamanoElemento(const ElementoEscena& item) { return item.tamanoRecortado(); }

void MotorTravia::seleccionarEnLienzo(Orientacion o, Punto punto) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto editada = escenaEditada(o);
  if (!editada) return;
  auto escena = vivos_.escenas.find(*editada);
  if (escena == vivos_.escenas.end()) return;
  // Only the main thread changes items, so reading them here needs no lock.
  const auto item = escena->second->elemento(punto, false);
  std::optional<Uuid> elegido;
  if (item) {
    for (const auto& [id, vivo] : vivos_.elementos) {
      if (vivo == item) {
        elegido = id;
        break;
      }
    }
  }
  establecerSeleccion(o, elegido);
}

void MotorTravia::moverSeleccionado(Orientacion o, double dx, double dy) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto id = seleccion(o);
  if (!id) return;
  transformar(*id, [&](ElementoEscena& x) { x.posicion = {x.posicion.x + dx, x.posicion.y + dy}; });
}

void MotorTravia::quitarSeleccionado(Orientacion o) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (const auto id = seleccion(o)) quitarElemento(*id);
}

void MotorTravia::guardarTransformacionSeleccionada(Orientacion o) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto id = seleccion(o);
  if (!id) return;
  if (auto item = elementoSeleccionadoRender(o)) guardarTransformacion(*id, *item);
}

// A selection whose element left with its scene points at nothing.
void MotorTravia::olvidarSeleccionesPerdidas() {
  for (const Orientacion o : {Orientacion::horizontal, Orientacion::vertical}) {
    const auto id = seleccion(o);
    if (id && !definicionElemento(*id)) establecerSeleccion(o, std::nullopt);
  }
}

}  // namespace travia

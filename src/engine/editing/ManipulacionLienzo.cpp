/*
 * Turns canvas gestures into selection changes and element edits. A click hit-tests the live scene
 * being edited and sets the canvas's selection; the other methods start from that selection and
 * have no effect, or return null, when it is empty. Edits are handed to ElementosMotor by id.
 */
#include "engine/editing/ManipulacionLienzo.h"

#include <optional>

#include "compositor/EscenaRender.h"
#include "engine/editing/ElementosMotor.h"
#include "engine/editing/EscenasMotor.h"
#include "engine/editing/SeleccionMotor.h"
#include "engine/reconcile/ObjetosVivos.h"

namespace travia {

ManipulacionLienzo::ManipulacionLienzo(Contexto contexto) : c_(contexto) {}

std::shared_ptr<ElementoEscena> ManipulacionLienzo::elementoSeleccionadoRender(Orientacion o) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto id = c_.seleccion.seleccion(o);
  return id ? c_.vivos.elemento(*id) : nullptr;
}

void ManipulacionLienzo::seleccionarEnLienzo(Orientacion o, Punto punto) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto editada = c_.escenas.escenaEditada(o);
  if (!editada) return;
  const auto escena = c_.vivos.escena(*editada);
  if (!escena) return;
  // Only the main thread changes items, so reading them here needs no lock.
  const auto item = escena->elemento(punto, false);
  std::optional<Uuid> elegido;
  if (item) {
    // The hit test returns a live object without its id, so the id is found by comparing pointers
    // across the map.
    for (const auto& [id, vivo] : c_.vivos.elementos) {
      if (vivo == item) {
        elegido = id;
        break;
      }
    }
  }
  // Also reached when nothing was hit: the empty optional then clears the selection.
  c_.seleccion.establecerSeleccion(o, elegido);
}

void ManipulacionLienzo::moverSeleccionado(Orientacion o, double dx, double dy) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto id = c_.seleccion.seleccion(o);
  if (!id) return;
  c_.elementos.transformar(*id, [&](ElementoEscena& x) { x.posicion = {x.posicion.x + dx, x.posicion.y + dy}; });
}

void ManipulacionLienzo::quitarSeleccionado(Orientacion o) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (const auto id = c_.seleccion.seleccion(o)) c_.elementos.quitarElemento(*id);
}

void ManipulacionLienzo::guardarTransformacionSeleccionada(Orientacion o) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto id = c_.seleccion.seleccion(o);
  if (!id) return;
  // A selected id may have no live object, in which case there is nothing to save.
  if (auto item = elementoSeleccionadoRender(o)) c_.elementos.guardarTransformacion(*id, *item);
}

}  // namespace travia

/*
 * Answers id lookups over the live-object maps through one shared template, after checking that
 * the caller is on the sequence principal_ is bound to.
 */
#include "engine/reconcile/ObjetosVivos.h"

namespace travia {
namespace {

template <class Objeto>
std::shared_ptr<Objeto> buscar(const std::map<Uuid, std::shared_ptr<Objeto>>& tabla, const Uuid& id) {
  const auto it = tabla.find(id);
  // The shared_ptr is copied out, so the caller's object stays alive even if a later pass erases
  // its entry.
  return it == tabla.end() ? nullptr : it->second;
}

}  // namespace

std::shared_ptr<FuenteMedios> ObjetosVivos::fuente(const Uuid& id) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return buscar(fuentes, id);
}

std::shared_ptr<EscenaRender> ObjetosVivos::escena(const Uuid& id) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return buscar(escenas, id);
}

std::shared_ptr<ElementoEscena> ObjetosVivos::elemento(const Uuid& id) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return buscar(elementos, id);
}

}  // namespace travia

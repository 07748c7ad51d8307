#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "foundation/Uuid.h"
#include "platform/queues/VerificadorSecuencia.h"

namespace travia {

class FuenteMedios;
class EscenaRender;
class ElementoEscena;
class FiltroVideoComposicion;
class FiltroAudioComposicion;

// Every live object built from the scene collection, keyed by the id of the
// definition it was built from.
// Thread: main thread (the lookups are checked in debug builds).
struct ObjetosVivos {
  // The live object built from that definition; null when there is none.
  std::shared_ptr<FuenteMedios> fuente(const Uuid& id) const;
  std::shared_ptr<EscenaRender> escena(const Uuid& id) const;
  std::shared_ptr<ElementoEscena> elemento(const Uuid& id) const;

  std::map<Uuid, std::shared_ptr<FuenteMedios>> fuentes;
  std::map<Uuid, std::string> tiposCreados;  // the type id each live source was built with
  std::map<Uuid, std::shared_ptr<EscenaRender>> escenas;
  std::map<Uuid, std::shared_ptr<ElementoEscena>> elementos;
  // Filters stay here when their definition leaves, so one that comes back
  // under the same id keeps its state.
  std::map<Uuid, std::shared_ptr<FiltroVideoComposicion>> filtrosVideo;
  std::map<Uuid, std::shared_ptr<FiltroAudioComposicion>> filtrosAudio;
  // Given to each capture source built here: a source that learns only once
  // it runs whether it has sound (a camera) calls it, from its own thread, so
  // the owner reconciles again and connects its mixer channel then.
  std::function<void()> alCambiarAudio;
  // Given to each capture source built here, called from its thread with its
  // definition's id whenever its own warning changes (none: cleared); the
  // pass itself calls it, under the composition lock, with a warning of one
  // of the source's video filters.
  std::function<void(const Uuid& fuente, const std::optional<std::string>& aviso)> alAvisar;
  // Elements of the last pass that name a scene which already holds, at any
  // depth, the scene they are in (or is that scene): they get no live item,
  // since the scenes would draw each other without end.
  std::set<Uuid> anidamientosRechazados;

  TRAVIA_VERIFICADOR_SECUENCIA(principal_);
};

}  // namespace travia

#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "engine/DependenciasMotor.h"
#include "engine/reconcile/ObjetosVivos.h"
#include "foundation/Idioma.h"
#include "platform/queues/VerificadorSecuencia.h"

namespace travia {

struct Coleccion;
struct Perfil;
class Compositor;
class MezcladorAudio;

// Brings the live objects in step with the collection and the canvas formats
// of the profile: creates, updates, orders or discards sources, mixer
// channels, filters, scenes and items, and chooses each canvas's program
// scene. Reads the documents, never writes them. Each pass runs under
// cerrojoComposicion, so no canvas renders a half-updated scene graph.
// Unknown source or filter types are skipped without a word: their
// definitions stay in the document for a later version that knows them.
// Thread: main thread (checked in debug builds).
class Reconciliador {
 public:
  // The two hooks go to each capture source built here (see ObjetosVivos).
  Reconciliador(Compositor& compositor, MezcladorAudio& mezclador, FabricaFuentes fabrica,
                std::function<void()> alCambiarAudio,
                std::function<void(const Uuid& fuente, const std::optional<std::string>& aviso)> alAvisar);
  Reconciliador(const Reconciliador&) = delete;
  Reconciliador& operator=(const Reconciliador&) = delete;

  // One pass. Returns the warning naming the nestings refused in this pass
  // that the last warning did not name yet, as a way to write it in the
  // language in force; empty when there is none.
  Redaccion reconciliar(const Coleccion& coleccion, const Perfil& perfil);

  const ObjetosVivos& vivos() const;

  // The warning naming each live scene a picture drew transparent since the
  // last call, for being nested too deep or one scene too many (see
  // EscenaRender), each scene told once; empty when there is nothing new.
  Redaccion avisoEscenasCortadas(const Coleccion& coleccion);

 private:
  Redaccion avisoAnidamientos(const Coleccion& coleccion);

  Compositor& compositor_;
  MezcladorAudio& mezclador_;
  FabricaFuentes fabrica_;
  ObjetosVivos vivos_;
  // The nestings refused so far and already told, so each is told once.
  std::set<Uuid> anidamientosAvisados_;
  std::set<Uuid> escenasCortadasAvisadas_;

  TRAVIA_VERIFICADOR_SECUENCIA(principal_);
};

}  // namespace travia

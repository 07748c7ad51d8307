#pragma once

#include "engine/DependenciasMotor.h"
#include "engine/reconcile/ObjetosVivos.h"

namespace travia {

struct Coleccion;
struct Perfil;
class Compositor;
class MezcladorAudio;

// Brings the live objects in step with the collection and the canvas formats
// of the profile: creates, updates, orders or discards sources, mixer
// channels, filters, scenes and items, and chooses each canvas's program
// scene. Reads the documents, never writes them. Runs under
// cerrojoComposicion, so no canvas renders a half-updated scene graph.
// Unknown source or filter types are skipped without a word: their
// definitions stay in the document for a later version that knows them.
// Thread: main thread.
void reconciliar(const Coleccion& coleccion, const Perfil& perfil, Compositor& compositor, MezcladorAudio& mezclador,
                 const FabricaFuentes& fabrica, ObjetosVivos& vivos);

}  // namespace travia

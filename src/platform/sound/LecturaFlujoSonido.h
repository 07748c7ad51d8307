#pragma once

#include <pulse/pulseaudio.h>

#include "platform/sound/BucleSonido.h"
#include "platform/sound/FlujoCapturaSonido.h"

namespace travia::plataforma::detalle {

// What the recording streams share: handing what a stream holds to its
// reader, stamped on the host clock, and letting a stream go.
// Thread: entregarLecturas on the loop's thread; soltarFlujo from the owner.

// Delivers every readable piece, the first stamped with the arrival time less
// the stream's latency. `contarPendiente` also ages it by what waits unread,
// for streams (a sink input's monitor) whose latency report leaves that out.
void entregarLecturas(pa_stream* s, bool contarPendiente, const FlujoCapturaSonido::AlLeer& alLeer);

// Detaches the callbacks and disconnects under the loop lock, so no read runs
// after it returns; then stops the loop.
void soltarFlujo(std::unique_ptr<BucleSonido>& bucle, pa_stream*& flujo);

}  // namespace travia::plataforma::detalle

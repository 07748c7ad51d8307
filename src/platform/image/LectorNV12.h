#pragma once

// An NV12 frame read straight into the fixed-point renderer's working rows
// (a byte b is b·128), so a decoded video frame or a camera picture is
// placed, scaled, cut and faded like a BGRA buffer instead of by the float
// nodes. Each pixel is converted with the frame's own matrix and range, with
// the chroma of its 2×2 block unfiltered, before any resampling: the order
// and the sums the float nodes use, in integers rounded where they round.

#include <cstdint>

#include "platform/image/PlanRapido.h"

namespace travia::plataforma::rapido {

// Pixels x … x + n − 1 of output row y of an NV12 layer (all inside its
// fuente.valida) to d: B, G, R and an alpha of 1 per pixel. The AVX2 form,
// run when `avx2` holds and the processor has it, gives the same values.
// Thread: any thread; the frame is only read.
void filaNV12(const CapaRapida& capa, int y, int x, int n, std::uint16_t* d, bool avx2);

}  // namespace travia::plataforma::rapido

#pragma once

// Conversions from working values (premultiplied float RGBA) and from BGRA
// bytes to the stored pixel formats. The NV12 rules are BT.709 video range:
// Y = 16 + 219·Y′, Cb = 128 + 224·(B′ − Y′)/1.8556, Cr = 128 + 224·(R′ − Y′)/1.5748,
// chroma from the average of each 2×2 block.

#include <cstddef>
#include <cstdint>

namespace travia::plataforma::almacen {

// Clamp to 0…1, ×255, round half up.
void filaBGRA(const float* rgba, std::uint8_t* bgra, int n);

// Two rows (the second may be null for the last row of an odd height).
void filasNV12(const float* rgba0, const float* rgba1, std::uint8_t* y0, std::uint8_t* y1, std::uint8_t* cbcr, int n);

// BGRA bytes straight to NV12, fixed point; agrees with filasNV12 on the same
// pixels within one step. Sixteen pixels at a time with AVX2 when the
// processor has it and `avx2` allows it, with the same bytes. With copia0
// (and copia1 for a second row), the BGRA rows are also copied there as
// copiarSinCache would, in the same pass; terminarSinCache then follows.
void filasBGRAaNV12(const std::uint8_t* bgra0, const std::uint8_t* bgra1, std::uint8_t* y0, std::uint8_t* y1,
                    std::uint8_t* cbcr, int n, bool avx2 = true, std::uint8_t* copia0 = nullptr,
                    std::uint8_t* copia1 = nullptr);

// A copy whose stores bypass the cache, for a frame nobody reads back soon;
// terminarSinCache orders them before whatever the thread does next.
void copiarSinCache(std::uint8_t* destino, const std::uint8_t* fuente, std::size_t n);
void terminarSinCache();

}  // namespace travia::plataforma::almacen

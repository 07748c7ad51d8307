#pragma once

#include <cstdint>

namespace travia::plataforma::nodos {

// One row segment through a colour cube: `n` premultiplied RGBA pixels from
// `entrada` into `salida` (which may be the same memory), trilinear between
// the eight entries around each colour of a `lado`³ table of RGBA entries, r
// fastest. The table's alpha scales the pixel's own. Built for the baseline
// unit and for AVX2, chosen when the program loads, with the same bits.
// `opaca` says the table's alpha is 1 throughout (`cuboOpaco`), which skips
// that scaling with the same bits.
// Thread: any thread.
void filaCuboColor(const float* entrada, float* salida, int n, const float* cubo, int lado, bool opaca) noexcept;
// The same from premultiplied BGRA bytes, read as the engine reads a buffer:
// the same floats out as through a float row of that buffer.
void filaCuboColorBGRA(const std::uint8_t* entrada, float* salida, int n, const float* cubo, int lado,
                       bool opaca) noexcept;
// Whether every entry's alpha of a `lado`³ table is exactly 1.
bool cuboOpaco(const float* cubo, int lado) noexcept;

}  // namespace travia::plataforma::nodos

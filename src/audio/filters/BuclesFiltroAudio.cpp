#include "audio/filters/BuclesFiltroAudio.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace travia {

// One side after the other: each sample is multiplied once whatever the
// pointers share, so the loops need no alias check to vectorise.
TRAVIA_AUDIO_ANCHO void escalarLados(float* l, float* r, int n, float g) noexcept {
#pragma GCC unroll 4
  for (int i = 0; i < n; ++i) l[i] *= g;
#pragma GCC unroll 4
  for (int i = 0; i < n; ++i) r[i] *= g;
}

TRAVIA_AUDIO_ANCHO void escalarLadosPorMuestra(float* l, float* r, const float* g, int n) noexcept {
#pragma GCC unroll 4
  for (int i = 0; i < n; ++i) l[i] *= g[i];
#pragma GCC unroll 4
  for (int i = 0; i < n; ++i) r[i] *= g[i];
}

TRAVIA_AUDIO_ANCHO void picoLados(const float* __restrict l, const float* __restrict r, float* __restrict d,
                                  int n) noexcept {
  for (int i = 0; i < n; ++i) {
    const float a = std::fabs(l[i]), b = std::fabs(r[i]);
    d[i] = a < b ? b : a;
  }
}

// Both candidates are worked out and one kept, so each step's chain is a
// multiply and an add rather than a compare, a choice, a subtract, a
// multiply and an add: it is the one part of a compressor that cannot run
// in vectors.
TRAVIA_AUDIO_ANCHO float seguirEnvolvente(float* x, int n, float& envolvente, float ataque, float liberacion) noexcept {
  const float restoAtaque = 1.0F - ataque, restoLiberacion = 1.0F - liberacion;
  float e = envolvente, mayor = 0.0F;
  for (int i = 0; i < n; ++i) {
    const float v = x[i];
    const float sube = ataque * e + restoAtaque * v, baja = liberacion * e + restoLiberacion * v;
    e = e < v ? sube : baja;
    mayor = mayor < e ? e : mayor;
    x[i] = e;
  }
  envolvente = e;
  return mayor;
}

namespace {

using V8 = VectorAudio8;
using V8i = EnterosAudio8;

// log2 q for 1 ≤ q < 2^128: the exponent plus ln m · log2 e, the mantissa m
// taken into [√½, √2) and ln m = 2 atanh u, u = (m − 1) / (m + 1), |u| < 0.172,
// as an odd series to u^9. q = 1 gives exactly 0.
[[gnu::always_inline]] inline void log2Acotado(const V8& q, V8& log2q) noexcept {
  const auto bits = reinterpret_cast<V8i>(q);
  // √½'s bits: mantissas past it count as the next exponent.
  const V8i exponente = (bits - 0x3f3504f3) >> 23;
  const auto m = reinterpret_cast<V8>(bits - (exponente << 23));
  const V8 u = (m - 1.0F) / (m + 1.0F);
  const V8 u2 = u * u;
  const V8 serie = u * (2.0F + u2 * (2.0F / 3 + u2 * (2.0F / 5 + u2 * (2.0F / 7 + u2 * (2.0F / 9)))));
  log2q = __builtin_convertvector(exponente, V8) + serie * 1.44269504F;
}

// 2^y for −126 ≤ y ≤ 0: the whole part as an exponent, the rest (−1, 0] as a
// series of e^x to x^7. y = 0 gives exactly 1.
[[gnu::always_inline]] inline void exp2Acotado(const V8& y, V8& exp2y) noexcept {
  const V8i entero = __builtin_convertvector(y, V8i);  // toward zero: the rest is ≤ 0
  const V8 x = (y - __builtin_convertvector(entero, V8)) * 0.693147181F;
  const V8 serie =
      1.0F + x * (1.0F + x * (0.5F + x * (1.0F / 6 +
                                          x * (1.0F / 24 + x * (1.0F / 120 + x * (1.0F / 720 + x * (1.0F / 5040)))))));
  exp2y = serie * reinterpret_cast<V8>((entero + 127) << 23);
}

// In place.
[[gnu::always_inline]] inline void gananciaCompresion(V8& e, float inverso, float pendiente, float salida) noexcept {
  // Held to [1, FLT_MAX]: silence, NaN and infinity meet no log they cannot take.
  V8 q = e * inverso;
  q = q > 1.0F ? q : V8{} + 1.0F;
  q = q < 3.4e38F ? q : V8{} + 3.4e38F;
  V8 y;
  log2Acotado(q, y);
  y *= -pendiente;
  y = y > -126.0F ? y : V8{} - 126.0F;
  exp2Acotado(y, e);
  e *= salida;
}

}  // namespace

TRAVIA_AUDIO_ANCHO void gananciaCompresion(float* e, int n, float umbral, float pendiente, float salida) noexcept {
  const float inverso = 1.0F / umbral;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    V8 v;
    std::memcpy(&v, e + i, sizeof v);
    gananciaCompresion(v, inverso, pendiente, salida);
    std::memcpy(e + i, &v, sizeof v);
  }
  if (i < n) {
    // The tail through a whole vector: the lanes past n are not stored.
    V8 v{};
    const auto resto = static_cast<std::size_t>(n - i);
    std::memcpy(&v, e + i, resto * sizeof(float));
    gananciaCompresion(v, inverso, pendiente, salida);
    std::memcpy(e + i, &v, resto * sizeof(float));
  }
}

}  // namespace travia

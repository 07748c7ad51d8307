#pragma once

// One pixel in a SIMD register: the hot loops work a pixel (four channels) at
// a time with GCC vector extensions, which compile to SSE on any x86-64 and
// need no run-time dispatch.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/clock/Hilo.h"

namespace travia::plataforma::simd {

using v4f = float __attribute__((vector_size(16)));
using v4i = std::int32_t __attribute__((vector_size(16)));
using v4u8 = std::uint8_t __attribute__((vector_size(4)));

inline v4f cargar(const float* p) {
  v4f v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void guardar(float* p, v4f v) { std::memcpy(p, &v, sizeof v); }
inline v4f difundir(float x) { return v4f{x, x, x, x}; }
#if defined(__SSE2__)
inline v4f raiz(v4f v) { return reinterpret_cast<v4f>(_mm_sqrt_ps(reinterpret_cast<__m128>(v))); }
#else
inline v4f raiz(v4f v) { return v4f{__builtin_sqrtf(v[0]), __builtin_sqrtf(v[1]), __builtin_sqrtf(v[2]), __builtin_sqrtf(v[3])}; }
#endif
inline v4f alfa(v4f v) { return __builtin_shufflevector(v, v, 3, 3, 3, 3); }
inline v4f acotar01(v4f v) {
  v = v < 0.0f ? difundir(0.0f) : v;
  return v > 1.0f ? difundir(1.0f) : v;
}

// Premultiplied BGRA bytes → RGBA working value.
inline v4f desdeBGRA(const std::uint8_t* p) {
  v4u8 b;
  std::memcpy(&b, p, sizeof b);
  const v4f f = __builtin_convertvector(b, v4f) * (1.0f / 255.0f);
  return __builtin_shufflevector(f, f, 2, 1, 0, 3);
}

// RGBA working value → BGRA bytes: clamp, ×255, round half up.
inline void aBGRA(v4f v, std::uint8_t* p) {
  const v4f e = acotar01(v) * 255.0f + 0.5f;
  const v4i i = __builtin_convertvector(e, v4i);
  const v4i s = __builtin_shufflevector(i, i, 2, 1, 0, 3);
  const v4u8 b = __builtin_convertvector(s, v4u8);
  std::memcpy(p, &b, sizeof b);
}

// Four pixels at a time: x86-64 always has SSE2, whose pack and unpack
// instructions move bytes to floats and back without going through scalars.
inline void desde4BGRA(const std::uint8_t* p, v4f out[4]) {
#if defined(__SSE2__)
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i cero = _mm_setzero_si128();
  const __m128i lo = _mm_unpacklo_epi8(b, cero), hi = _mm_unpackhi_epi8(b, cero);
  const __m128i w[4] = {_mm_unpacklo_epi16(lo, cero), _mm_unpackhi_epi16(lo, cero), _mm_unpacklo_epi16(hi, cero),
                        _mm_unpackhi_epi16(hi, cero)};
  for (int k = 0; k < 4; ++k) {
    const v4f f = reinterpret_cast<v4f>(_mm_cvtepi32_ps(w[k])) * (1.0f / 255.0f);
    out[k] = __builtin_shufflevector(f, f, 2, 1, 0, 3);
  }
#else
  for (int k = 0; k < 4; ++k) out[k] = desdeBGRA(p + 4 * k);
#endif
}

inline void a4BGRA(const v4f in[4], std::uint8_t* p) {
#if defined(__SSE2__)
  __m128i i[4];
  for (int k = 0; k < 4; ++k) {
    const v4f e = acotar01(in[k]) * 255.0f + 0.5f;
    i[k] = _mm_cvttps_epi32(reinterpret_cast<__m128>(__builtin_shufflevector(e, e, 2, 1, 0, 3)));
  }
  const __m128i b = _mm_packus_epi16(_mm_packs_epi32(i[0], i[1]), _mm_packs_epi32(i[2], i[3]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), b);
#else
  for (int k = 0; k < 4; ++k) aBGRA(in[k], p + 4 * k);
#endif
}

// Flushes denormal floats to zero while alive. Resampling lobes and long
// products leave values like 1e-40 whose arithmetic is a hundred times
// slower, and nothing in an 8-bit frame can tell them from zero. Every thread
// that renders sets it, so the same recipe still gives the same bytes. It
// also clears the AVX upper halves, which render threads want at the same
// moments.
class SinDenormales {
 public:
#if defined(__SSE2__)
  SinDenormales() : anterior_(_mm_getcsr()) {
    limpiarEstadoAvx();
    _mm_setcsr(anterior_ | 0x8040u);
  }
  ~SinDenormales() { _mm_setcsr(anterior_); }

 private:
  unsigned anterior_;
#endif
};

// Source-over of one premultiplied pixel.
inline v4f sobre(v4f s, v4f d) { return s + d * (1.0f - alfa(s)); }

}  // namespace travia::plataforma::simd

/*
 * Turns sixteen pixels of 16-bit fixed-point B, G, R, A lanes into NV12 bytes with AVX2, one call
 * per row for luma and one per pair of rows for chroma. Both clamp their input, multiply by
 * coefficients scaled by 2^22, add offset and rounding, shift, and pack to bytes that a shared
 * last step puts in order. A call reads 64 lanes of each row and writes 16 bytes unconditionally,
 * so shorter remainders need another path.
 */
#include "platform/image/AlmacenesRapidos.h"

namespace travia::plataforma::rapido::fijo {

#pragma GCC diagnostic ignored "-Wpsabi"

#if defined(__x86_64__) || defined(__i386__)
namespace avx2 {
// After packing, the 16-bit units of the two 128-bit halves alternate:
// unit k of the result is unit k / 2 of half k % 2.
TRAVIA_AVX2 inline __m128i ordenar(__m256i x) {
  // The low eight bytes of each half are enough: callers pack a register with itself, so the upper
  // eight repeat them.
  const __m128i u = _mm256_castsi256_si128(_mm256_permute4x64_epi64(x, 0x08));
  return _mm_shuffle_epi8(u, _mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15));
}
// The unsigned minimum also lowers lanes with the top bit set, which madd would read as negative.
TRAVIA_AVX2 inline __m256i acotar(const u16* p) {
  return _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                          _mm256_set1_epi16(static_cast<short>(kUno)));
}
TRAVIA_AVX2 inline __m256i factores(int b, int g, int r) {
  return _mm256_setr_epi16(static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), 0, static_cast<short>(b),
                           static_cast<short>(g), static_cast<short>(r), 0, static_cast<short>(b), static_cast<short>(g),
                           static_cast<short>(r), 0, static_cast<short>(b), static_cast<short>(g), static_cast<short>(r), 0);
}
// One chroma sum per column pair of the four vectors: pairs 0 2 4 6 | 1 3 5 7.
TRAVIA_AVX2 inline __m256i columnasPares(const __m256i v[4], __m256i k, __m256i base) {
  __m256i m[4];
  for (int q = 0; q < 4; ++q) m[q] = _mm256_madd_epi16(v[q], k);
  // The first hadd joins B·b + G·g with R·r into one sum per pixel; the second adds neighbouring
  // pixels.
  const __m256i s = _mm256_hadd_epi32(_mm256_hadd_epi32(m[0], m[1]), _mm256_hadd_epi32(m[2], m[3]));
  return _mm256_srai_epi32(_mm256_add_epi32(s, base), kBitsNV12);
}
}  // namespace avx2

TRAVIA_AVX2 void Ancho::luma(const u16* d, u8* y) {
  const __m256i k = avx2::factores(kYB, kYG, kYR);
  // Black sums to 0 and gives (16·2^22 + 2^21) >> 22 = 16.
  const __m256i base = _mm256_set1_epi32((16 << kBitsNV12) + kMedio);
  __m256i m[4];
  for (int q = 0; q < 4; ++q) m[q] = _mm256_madd_epi16(avx2::acotar(d + 16 * q), k);
  // Pixels 0 1 4 5 | 2 3 6 7, then 8 9 12 13 | 10 11 14 15.
  const __m256i a = _mm256_srai_epi32(_mm256_add_epi32(_mm256_hadd_epi32(m[0], m[1]), base), kBitsNV12);
  const __m256i b = _mm256_srai_epi32(_mm256_add_epi32(_mm256_hadd_epi32(m[2], m[3]), base), kBitsNV12);
  const __m256i p = _mm256_packs_epi32(a, b);  // 0 1 4 5 8 9 12 13 | 2 3 6 7 10 11 14 15
  _mm_storeu_si128(reinterpret_cast<__m128i*>(y), avx2::ordenar(_mm256_packus_epi16(p, p)));
}

TRAVIA_AVX2 void Ancho::croma(const u16* a, const u16* b, u8* cbcr) {
  __m256i v[4];
  // The logical shift keeps the row average right even when the sum sets the top bit.
  for (int q = 0; q < 4; ++q) v[q] = _mm256_srli_epi16(_mm256_add_epi16(avx2::acotar(a + 16 * q), avx2::acotar(b + 16 * q)), 1);
  const __m256i base = _mm256_set1_epi32((128 << kBitsNV12) + kMedio);
  const __m256i cb = avx2::columnasPares(v, avx2::factores(kCbBs, kCbGs, kCbRs), base);
  const __m256i cr = avx2::columnasPares(v, avx2::factores(kCrBs, kCrGs, kCrRs), base);
  // Saturating packs clamp to 0…255 as the generic form does.
  const __m256i p = _mm256_packs_epi32(_mm256_unpacklo_epi32(cb, cr), _mm256_unpackhi_epi32(cb, cr));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(cbcr), avx2::ordenar(_mm256_packus_epi16(p, p)));
}
#endif

}  // namespace travia::plataforma::rapido::fijo

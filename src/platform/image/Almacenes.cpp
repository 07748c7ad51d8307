#include "platform/image/Almacenes.h"

#include <algorithm>
#include <cmath>

#include "platform/image/Vector.h"

#include <cstring>
#include <immintrin.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace travia::plataforma::almacen {

namespace {

constexpr float kKr = 0.2126f, kKg = 0.7152f, kKb = 0.0722f;
constexpr float kCb = 224.0f / 1.8556f, kCr = 224.0f / 1.5748f;

inline std::uint8_t redondear(float v) {
  // v + 0.5 truncated is round-half-up for the non-negative range kept here.
  return static_cast<std::uint8_t>(static_cast<int>(std::clamp(v, 0.0f, 255.0f) + 0.5f));
}

inline float c01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

namespace {

// Eight pixels at a time with the same operations as a4BGRA, lane by lane,
// so the same bytes; returns how many it stored.
__attribute__((target("avx2"))) int filaBGRAAvx2(const float* __restrict rgba, std::uint8_t* __restrict bgra, int n) {
  const __m256 cero = _mm256_setzero_ps(), uno = _mm256_set1_ps(1.0f);
  const __m256 k255 = _mm256_set1_ps(255.0f), medio = _mm256_set1_ps(0.5f);
  // After the packs each half holds every other pixel; then RGBA to BGRA.
  const __m256i pixeles = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const __m256i canales = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4, 7,
                                           10, 9, 8, 11, 14, 13, 12, 15);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i e[4];
    for (int k = 0; k < 4; ++k) {
      __m256 v = _mm256_loadu_ps(rgba + 4 * i + 8 * k);
      v = _mm256_blendv_ps(v, cero, _mm256_cmp_ps(v, cero, _CMP_LT_OQ));
      v = _mm256_blendv_ps(v, uno, _mm256_cmp_ps(v, uno, _CMP_GT_OQ));
      e[k] = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(v, k255), medio));
    }
    const __m256i b = _mm256_packus_epi16(_mm256_packs_epi32(e[0], e[1]), _mm256_packs_epi32(e[2], e[3]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bgra + 4 * i),
                        _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(b, pixeles), canales));
  }
  return i;
}

}  // namespace

void filaBGRA(const float* __restrict rgba, std::uint8_t* __restrict bgra, int n) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  int i = avx2 ? filaBGRAAvx2(rgba, bgra, n) : 0;
  for (; i + 4 <= n; i += 4) {
    const simd::v4f v[4] = {simd::cargar(rgba + 4 * i), simd::cargar(rgba + 4 * i + 4), simd::cargar(rgba + 4 * i + 8),
                            simd::cargar(rgba + 4 * i + 12)};
    simd::a4BGRA(v, bgra + 4 * i);
  }
  for (; i < n; ++i) simd::aBGRA(simd::cargar(rgba + 4 * i), bgra + 4 * i);
}

namespace {

// The scalar form of one step: also the reference for the vector one.
void nv12Escalar(const float* rgba0, const float* rgba1, std::uint8_t* y0, std::uint8_t* y1, std::uint8_t* cbcr,
                 int desde, int n) {
  auto luma = [](const float* p) { return kKr * c01(p[0]) + kKg * c01(p[1]) + kKb * c01(p[2]); };
  for (int i = desde; i < n; ++i) y0[i] = redondear(16.0f + 219.0f * luma(rgba0 + 4 * i));
  if (rgba1 != nullptr)
    for (int i = desde; i < n; ++i) y1[i] = redondear(16.0f + 219.0f * luma(rgba1 + 4 * i));
  // Sums in the same order as the vector form, so a pixel gives the same
  // bytes whichever path a tile's width sends it down.
  const float* f1 = rgba1 != nullptr ? rgba1 : rgba0;
  for (int i = desde; i < n; i += 2) {
    const int k = i, k1 = std::min(i + 1, n - 1);
    float m[3];
    for (int c = 0; c < 3; ++c) {
      const float sa = c01(rgba0[4 * k + c]) + c01(f1[4 * k + c]);
      const float sb = c01(rgba0[4 * k1 + c]) + c01(f1[4 * k1 + c]);
      m[c] = (sa + sb) * 0.25f;
    }
    const float yp = kKr * m[0] + kKg * m[1] + kKb * m[2];
    cbcr[i] = redondear(128.0f + kCb * (m[2] - yp));
    cbcr[i + 1] = redondear(128.0f + kCr * (m[0] - yp));
  }
}

#if defined(__SSE2__)
// Four pixels of one row as planes of R, G, B, clamped to 0…1.
inline void planos(const float* p, __m128& r, __m128& g, __m128& b) {
  __m128 a0 = _mm_loadu_ps(p), a1 = _mm_loadu_ps(p + 4), a2 = _mm_loadu_ps(p + 8), a3 = _mm_loadu_ps(p + 12);
  _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
  const __m128 cero = _mm_setzero_ps(), uno = _mm_set1_ps(1.0f);
  r = _mm_min_ps(_mm_max_ps(a0, cero), uno);
  g = _mm_min_ps(_mm_max_ps(a1, cero), uno);
  b = _mm_min_ps(_mm_max_ps(a2, cero), uno);
}

inline __m128 lumaV(__m128 r, __m128 g, __m128 b) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(r, _mm_set1_ps(kKr)), _mm_mul_ps(g, _mm_set1_ps(kKg))),
                    _mm_mul_ps(b, _mm_set1_ps(kKb)));
}

// 0…255 floats (already offset) to bytes with round half up.
inline __m128i aEnteros(__m128 v) {
  const __m128 c = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  return _mm_cvttps_epi32(_mm_add_ps(c, _mm_set1_ps(0.5f)));
}

inline void guardar4(std::uint8_t* d, __m128i v) {
  const __m128i b = _mm_packus_epi16(_mm_packs_epi32(v, v), _mm_setzero_si128());
  const int x = _mm_cvtsi128_si32(b);
  std::memcpy(d, &x, 4);
}
#endif

}  // namespace

void filasNV12(const float* __restrict rgba0, const float* __restrict rgba1, std::uint8_t* __restrict y0,
               std::uint8_t* __restrict y1, std::uint8_t* __restrict cbcr, int n) {
  int i = 0;
#if defined(__SSE2__)
  const float* segunda = rgba1 != nullptr ? rgba1 : rgba0;
  const __m128 base = _mm_set1_ps(16.0f), escala = _mm_set1_ps(219.0f);
  for (; i + 4 <= n; i += 4) {
    __m128 r0, g0, b0, r1, g1, b1;
    planos(rgba0 + 4 * i, r0, g0, b0);
    planos(segunda + 4 * i, r1, g1, b1);
    guardar4(y0 + i, aEnteros(_mm_add_ps(base, _mm_mul_ps(escala, lumaV(r0, g0, b0)))));
    if (rgba1 != nullptr) guardar4(y1 + i, aEnteros(_mm_add_ps(base, _mm_mul_ps(escala, lumaV(r1, g1, b1)))));
    // Column pairs: (p0 + p1, p2 + p3) of both rows, averaged.
    auto pares = [](__m128 a, __m128 b) {
      const __m128 s = _mm_add_ps(a, b);
      return _mm_mul_ps(_mm_add_ps(_mm_shuffle_ps(s, s, _MM_SHUFFLE(2, 2, 2, 0)), _mm_shuffle_ps(s, s, _MM_SHUFFLE(3, 3, 3, 1))),
                        _mm_set1_ps(0.25f));
    };
    const __m128 r = pares(r0, r1), g = pares(g0, g1), b = pares(b0, b1);
    const __m128 yp = lumaV(r, g, b);
    const __m128 cb = _mm_add_ps(_mm_set1_ps(128.0f), _mm_mul_ps(_mm_set1_ps(kCb), _mm_sub_ps(b, yp)));
    const __m128 cr = _mm_add_ps(_mm_set1_ps(128.0f), _mm_mul_ps(_mm_set1_ps(kCr), _mm_sub_ps(r, yp)));
    // Interleave Cb, Cr of the two samples: cb0 cr0 cb1 cr1.
    guardar4(cbcr + i, aEnteros(_mm_unpacklo_ps(cb, cr)));
  }
#endif
  nv12Escalar(rgba0, rgba1, y0, y1, cbcr, i, n);
}

namespace {
// 16-bit fixed point coefficients for byte input: Y = 16 + (219/255)·(Kr R + Kg G + Kb B).
constexpr int kEsc = 1 << 16;
constexpr int cY(float k) { return static_cast<int>(k * 219.0f / 255.0f * kEsc + 0.5f); }
constexpr int kYR = cY(kKr), kYG = cY(kKg), kYB = cY(kKb);
// Chroma from the sum of four pixels (so an extra /4):
// Cb = 128 + (224/255)/1.8556 · (B − Y′), with Y′ = Kr R + Kg G + Kb B.
constexpr float kFb = 224.0f / 255.0f / 1.8556f, kFr = 224.0f / 255.0f / 1.5748f;
constexpr int cC(float v) { return static_cast<int>(v * kEsc / 4.0f + (v >= 0 ? 0.5f : -0.5f)); }
constexpr int kCbR = cC(-kFb * kKr), kCbG = cC(-kFb * kKg), kCbB = cC(kFb * (1.0f - kKb));
constexpr int kCrR = cC(kFr * (1.0f - kKr)), kCrG = cC(-kFr * kKg), kCrB = cC(-kFr * kKb);
constexpr int kRedondeo = kEsc / 2;

inline std::uint8_t sat(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }
}  // namespace

namespace {

// The scalar form, for the columns from `desde` (even) on: also the
// reference the vector form matches bit for bit, being the same integer sums.
void bgraANV12Escalar(const std::uint8_t* bgra0, const std::uint8_t* bgra1, std::uint8_t* y0, std::uint8_t* y1,
                      std::uint8_t* cbcr, int desde, int n) {
  for (int i = desde; i < n; ++i) {
    const std::uint8_t* p = bgra0 + 4 * i;
    y0[i] = static_cast<std::uint8_t>((kYR * p[2] + kYG * p[1] + kYB * p[0] + (16 << 16) + kRedondeo) >> 16);
  }
  const std::uint8_t* segunda = bgra1 != nullptr ? bgra1 : bgra0;
  if (bgra1 != nullptr) {
    for (int i = desde; i < n; ++i) {
      const std::uint8_t* p = bgra1 + 4 * i;
      y1[i] = static_cast<std::uint8_t>((kYR * p[2] + kYG * p[1] + kYB * p[0] + (16 << 16) + kRedondeo) >> 16);
    }
  }
  const int pares = n / 2;
  for (int k = desde / 2; k < pares; ++k) {
    const std::uint8_t* a = bgra0 + 8 * k;
    const std::uint8_t* b = segunda + 8 * k;
    const int sb = a[0] + a[4] + b[0] + b[4];
    const int sg = a[1] + a[5] + b[1] + b[5];
    const int sr = a[2] + a[6] + b[2] + b[6];
    cbcr[2 * k] = sat((kCbR * sr + kCbG * sg + kCbB * sb + (128 << 16) + kRedondeo) >> 16);
    cbcr[2 * k + 1] = sat((kCrR * sr + kCrG * sg + kCrB * sb + (128 << 16) + kRedondeo) >> 16);
  }
  if (n % 2 != 0) {
    // A last odd column: its two pixels count twice to make four.
    const std::uint8_t* a = bgra0 + 4 * (n - 1);
    const std::uint8_t* b = segunda + 4 * (n - 1);
    const int sb = 2 * (a[0] + b[0]), sg = 2 * (a[1] + b[1]), sr = 2 * (a[2] + b[2]);
    cbcr[n - 1] = sat((kCbR * sr + kCbG * sg + kCbB * sb + (128 << 16) + kRedondeo) >> 16);
    cbcr[n] = sat((kCrR * sr + kCrG * sg + kCrB * sb + (128 << 16) + kRedondeo) >> 16);
  }
}

#if defined(__SSE2__)
// Green's coefficient does not fit a signed 16-bit factor, so it is split in
// two halves and green is copied into the alpha lane: pmaddwd then adds
// B·kB + G·kG1 and R·kR + G·kG2, exactly the scalar sum once paired.
constexpr int kYG1 = kYG / 2, kYG2 = kYG - kYG1;
static_assert(kYR < 32768 && kYG2 < 32768 && kYB < 32768);

// Adds lanes (0, 1), (2, 3) of a and then of b: four 32-bit sums.
inline __m128i sumarPares(__m128i a, __m128i b) {
  const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b);
  return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0))),
                       _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Four BGRA pixels (16-bit lanes, two per register) to four luma sums before the shift.
inline __m128i lumaBytes(__m128i lo, __m128i hi) {
  const __m128i k = _mm_setr_epi16(kYB, kYG1, kYR, kYG2, kYB, kYG1, kYR, kYG2);
  auto verdeEnAlfa = [](__m128i v) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(1, 2, 1, 0)), _MM_SHUFFLE(1, 2, 1, 0));
  };
  return sumarPares(_mm_madd_epi16(verdeEnAlfa(lo), k), _mm_madd_epi16(verdeEnAlfa(hi), k));
}

// Eight luma bytes of one row.
inline void lumaFila(const std::uint8_t* p, std::uint8_t* y, __m128i& lo0, __m128i& hi0, __m128i& lo1,
                     __m128i& hi1) {
  const __m128i cero = _mm_setzero_si128();
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  lo0 = _mm_unpacklo_epi8(a, cero);
  hi0 = _mm_unpackhi_epi8(a, cero);
  lo1 = _mm_unpacklo_epi8(b, cero);
  hi1 = _mm_unpackhi_epi8(b, cero);
  const __m128i base = _mm_set1_epi32((16 << 16) + kRedondeo);
  const __m128i y0 = _mm_srai_epi32(_mm_add_epi32(lumaBytes(lo0, hi0), base), 16);
  const __m128i y1 = _mm_srai_epi32(_mm_add_epi32(lumaBytes(lo1, hi1), base), 16);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(y), _mm_packus_epi16(_mm_packs_epi32(y0, y1), cero));
}

// Two column pairs of both rows (16-bit lanes of two pixels each): per pair
// the 4-pixel sums B, G, R, A, pair 0 in lanes 0–3 and pair 1 in lanes 4–7.
inline __m128i sumasPares(__m128i lo, __m128i hi) {
  const __m128i a = _mm_add_epi16(lo, _mm_srli_si128(lo, 8));
  const __m128i b = _mm_add_epi16(hi, _mm_srli_si128(hi, 8));
  return _mm_unpacklo_epi64(a, b);
}
#endif

#if defined(__x86_64__) || defined(__i386__)
#define TRAVIA_AVX2_NV12 1
// The same integer sums as above, sixteen pixels at a time. After the packs
// the 16-bit units of the two 128-bit halves alternate: unit k of the result
// is unit k / 2 of half k % 2.
__attribute__((target("avx2"))) inline __m128i ordenar(__m256i x) {
  const __m128i u = _mm256_castsi256_si128(_mm256_permute4x64_epi64(x, 0x08));
  return _mm_shuffle_epi8(u, _mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15));
}

__attribute__((target("avx2"))) void lumaAncha(const __m256i v[4], std::uint8_t* y) {
  const __m256i k = _mm256_setr_epi16(kYB, kYG1, kYR, kYG2, kYB, kYG1, kYR, kYG2, kYB, kYG1, kYR, kYG2, kYB, kYG1, kYR, kYG2);
  const __m256i base = _mm256_set1_epi32((16 << 16) + kRedondeo);
  __m256i m[4];
  for (int q = 0; q < 4; ++q) {
    const __m256i verdeEnAlfa = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v[q], _MM_SHUFFLE(1, 2, 1, 0)),
                                                       _MM_SHUFFLE(1, 2, 1, 0));
    m[q] = _mm256_madd_epi16(verdeEnAlfa, k);
  }
  // Pixels 0 1 4 5 | 2 3 6 7, then 8 9 12 13 | 10 11 14 15.
  const __m256i a = _mm256_srai_epi32(_mm256_add_epi32(_mm256_hadd_epi32(m[0], m[1]), base), 16);
  const __m256i b = _mm256_srai_epi32(_mm256_add_epi32(_mm256_hadd_epi32(m[2], m[3]), base), 16);
  const __m256i p = _mm256_packs_epi32(a, b);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(y), ordenar(_mm256_packus_epi16(p, p)));
}

// Sixteen pixels of a row from p, also stored at copia (when given) past
// the cache if it is aligned for that, as it is in a frame's rows.
__attribute__((target("avx2"))) inline void cargarYCopiar(const std::uint8_t* p, std::uint8_t* copia, bool alineada,
                                                          __m256i v[4]) {
  for (int q = 0; q < 4; ++q) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * q));
    if (copia != nullptr) {
      auto* d = reinterpret_cast<__m128i*>(copia + 16 * q);
      if (alineada) {
        _mm_stream_si128(d, b);
      } else {
        _mm_storeu_si128(d, b);
      }
    }
    v[q] = _mm256_cvtepu8_epi16(b);
  }
}

__attribute__((target("avx2"))) void bgraANV12Ancho(const std::uint8_t* bgra0, const std::uint8_t* bgra1,
                                                    std::uint8_t* y0, std::uint8_t* y1, std::uint8_t* cbcr, int n,
                                                    std::uint8_t* copia0, std::uint8_t* copia1, int& i) {
  const bool alineadas = reinterpret_cast<std::uintptr_t>(copia0) % 16 == 0 &&
                         reinterpret_cast<std::uintptr_t>(copia1) % 16 == 0;
  const __m256i vCb = _mm256_setr_epi16(kCbB, kCbG, kCbR, 0, kCbB, kCbG, kCbR, 0, kCbB, kCbG, kCbR, 0, kCbB, kCbG, kCbR, 0);
  const __m256i vCr = _mm256_setr_epi16(kCrB, kCrG, kCrR, 0, kCrB, kCrG, kCrR, 0, kCrB, kCrG, kCrR, 0, kCrB, kCrG, kCrR, 0);
  const __m256i base = _mm256_set1_epi32((128 << 16) + kRedondeo);
  for (; i + 16 <= n; i += 16) {
    __m256i a[4], b[4];
    cargarYCopiar(bgra0 + 4 * i, copia0 != nullptr ? copia0 + 4 * i : nullptr, alineadas, a);
    lumaAncha(a, y0 + i);
    if (bgra1 != nullptr) {
      cargarYCopiar(bgra1 + 4 * i, copia1 != nullptr ? copia1 + 4 * i : nullptr, alineadas, b);
      lumaAncha(b, y1 + i);
    } else {
      for (int q = 0; q < 4; ++q) b[q] = a[q];
    }
    // Per column pair the sums of its four pixels, in the low half of each
    // 128-bit half; then pairs 0 2 | 1 3 and 4 6 | 5 7 side by side.
    __m256i s[4];
    for (int q = 0; q < 4; ++q) {
      const __m256i t = _mm256_add_epi16(a[q], b[q]);
      s[q] = _mm256_add_epi16(t, _mm256_srli_si256(t, 8));
    }
    const __m256i u = _mm256_unpacklo_epi64(s[0], s[1]), w = _mm256_unpacklo_epi64(s[2], s[3]);
    // Pairs 0 2 4 6 | 1 3 5 7.
    const __m256i cb = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_hadd_epi32(_mm256_madd_epi16(u, vCb), _mm256_madd_epi16(w, vCb)), base), 16);
    const __m256i cr = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_hadd_epi32(_mm256_madd_epi16(u, vCr), _mm256_madd_epi16(w, vCr)), base), 16);
    const __m256i p = _mm256_packs_epi32(_mm256_unpacklo_epi32(cb, cr), _mm256_unpackhi_epi32(cb, cr));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cbcr + i), ordenar(_mm256_packus_epi16(p, p)));
  }
}

bool hayAvx2() {
  static const bool si = __builtin_cpu_supports("avx2");
  return si;
}
#endif

}  // namespace

void filasBGRAaNV12(const std::uint8_t* __restrict bgra0, const std::uint8_t* __restrict bgra1,
                    std::uint8_t* __restrict y0, std::uint8_t* __restrict y1, std::uint8_t* __restrict cbcr, int n,
                    bool avx2, std::uint8_t* __restrict copia0, std::uint8_t* __restrict copia1) {
  int i = 0;
  if (bgra1 == nullptr) copia1 = nullptr;
#if defined(TRAVIA_AVX2_NV12)
  if (avx2 && hayAvx2()) bgraANV12Ancho(bgra0, bgra1, y0, y1, cbcr, n, copia0, copia1, i);
#else
  (void)avx2;
#endif
  if (copia0 != nullptr) copiarSinCache(copia0 + 4 * i, bgra0 + 4 * i, 4 * static_cast<std::size_t>(n - i));
  if (copia1 != nullptr) copiarSinCache(copia1 + 4 * i, bgra1 + 4 * i, 4 * static_cast<std::size_t>(n - i));
#if defined(__SSE2__)
  const __m128i kCb = _mm_setr_epi16(kCbB, kCbG, kCbR, 0, kCbB, kCbG, kCbR, 0);
  const __m128i kCr = _mm_setr_epi16(kCrB, kCrG, kCrR, 0, kCrB, kCrG, kCrR, 0);
  const __m128i base = _mm_set1_epi32((128 << 16) + kRedondeo);
  for (; i + 8 <= n; i += 8) {
    __m128i a[4], b[4];
    lumaFila(bgra0 + 4 * i, y0 + i, a[0], a[1], a[2], a[3]);
    if (bgra1 != nullptr) {
      lumaFila(bgra1 + 4 * i, y1 + i, b[0], b[1], b[2], b[3]);
    } else {
      for (int k = 0; k < 4; ++k) b[k] = a[k];
    }
    // Sums of 4 pixels stay under 1024, so 16-bit lanes hold them.
    const __m128i s0 = sumasPares(_mm_add_epi16(a[0], b[0]), _mm_add_epi16(a[1], b[1]));
    const __m128i s1 = sumasPares(_mm_add_epi16(a[2], b[2]), _mm_add_epi16(a[3], b[3]));
    const __m128i cb = _mm_srai_epi32(_mm_add_epi32(sumarPares(_mm_madd_epi16(s0, kCb), _mm_madd_epi16(s1, kCb)), base), 16);
    const __m128i cr = _mm_srai_epi32(_mm_add_epi32(sumarPares(_mm_madd_epi16(s0, kCr), _mm_madd_epi16(s1, kCr)), base), 16);
    // Signed then unsigned saturation is the scalar clamp to 0…255.
    const __m128i v = _mm_packs_epi32(_mm_unpacklo_epi32(cb, cr), _mm_unpackhi_epi32(cb, cr));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cbcr + i), _mm_packus_epi16(v, _mm_setzero_si128()));
  }
#endif
  bgraANV12Escalar(bgra0, bgra1, y0, y1, cbcr, i, n);
}

void copiarSinCache(std::uint8_t* __restrict destino, const std::uint8_t* __restrict fuente, std::size_t n) {
#if defined(__SSE2__)
  const std::size_t cabeza = std::min(n, (16 - reinterpret_cast<std::uintptr_t>(destino) % 16) % 16);
  std::memcpy(destino, fuente, cabeza);
  std::size_t i = cabeza;
  for (; i + 16 <= n; i += 16) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(destino + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(fuente + i)));
  }
  std::memcpy(destino + i, fuente + i, n - i);
#else
  std::memcpy(destino, fuente, n);
#endif
}

void terminarSinCache() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

}  // namespace travia::plataforma::almacen

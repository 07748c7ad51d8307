#pragma once

// The lanes the fixed-point renderer works in: a working row holds B, G, R,
// A of each pixel in 16 bits (8.7 fixed point, a byte b is b·128), and
// every loop over it is written once over a vector of such lanes and
// compiled twice, for the baseline x86-64 (`Base`) and for AVX2 (`Ancho`).

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace travia::plataforma::rapido::fijo {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;

// 1.0 in the working rows: a byte b is b·128, so a byte comes back exactly.
constexpr u32 kUno = 255u << 7;

// A layer of a tile; its rows are built by RenderRapido.cpp.
struct Activa;

// ------------------------------------------------------------ per-pixel loops
//
// The four-pixel vectors pass between functions that are all inlined into
// the AVX2 entry point, so no call ever uses the baseline's convention for
// them.
#pragma GCC diagnostic ignored "-Wpsabi"
//
// Written once over a vector of 16-bit lanes (two pixels for the baseline,
// four for AVX2); a row's last pixels go through the same code on a padded
// copy, so every pixel gets the same arithmetic.

using v8u16 = u16 __attribute__((vector_size(16)));
using v8u8 = u8 __attribute__((vector_size(8)));
using v16u16 = u16 __attribute__((vector_size(32)));
using v16u8 = u8 __attribute__((vector_size(16)));
using v2u64 = std::uint64_t __attribute__((vector_size(16)));
using v4u64 = std::uint64_t __attribute__((vector_size(32)));
using v4i32 = std::int32_t __attribute__((vector_size(16)));
using v8i32 = std::int32_t __attribute__((vector_size(32)));
using v4u8 = u8 __attribute__((vector_size(4)));

inline v2u64 cargar128(const u16* p) {
  v2u64 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

struct Base {
  using V = v8u16;
  using VB = v8u8;
  static V mulhi(V a, V b) { return reinterpret_cast<V>(_mm_mulhi_epu16(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b))); }
  static V sumaSat(V a, V b) { return reinterpret_cast<V>(_mm_adds_epu16(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b))); }
  static V alfa(V v) { return __builtin_shufflevector(v, v, 3, 3, 3, 3, 7, 7, 7, 7); }
  using VI = v4i32;
  static VI madd(V a, V b) { return reinterpret_cast<VI>(_mm_madd_epi16(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b))); }
  // Lanes 0, 2, 4… of the pair, then 1, 3, 5….
  static VI pares(VI a, VI b) { return __builtin_shufflevector(a, b, 0, 2, 4, 6); }
  static VI impares(VI a, VI b) { return __builtin_shufflevector(a, b, 1, 3, 5, 7); }
  using VY = v4u8;
  static VY bytes(VI v) { return __builtin_convertvector(v, VY); }
  static constexpr int kBloqueNV12 = 0;  // the generic form only
  static void luma(const u16*, u8*) {}
  static void croma(const u16*, const u16*, u8*) {}
  // One row of a scaled stack's input.
  __attribute__((noinline)) static void filaHijos(Activa* act, int na, int y, int x, int n, u16* d);
  using VF = float __attribute__((vector_size(32)));
  using VFI = std::int32_t __attribute__((vector_size(32)));
  // Two vectors of 0…511 to 16 bytes, above 255 as 255.
  static void bytesSaturados(V a, V b, u8* o) {
    const __m128i x = _mm_packus_epi16(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), x);
  }
  // RGBA floats to the rows' BGRA order.
  static VF bgra(VF v) { return __builtin_shufflevector(v, v, 2, 1, 0, 3, 6, 5, 4, 7); }
  // a0 b0 a1 b1 … of the first halves.
  static VY entrelazados(VI a, VI b) { return bytes(__builtin_shufflevector(a, b, 0, 4, 1, 5)); }
  // Each output pixel's two neighbours t[c], t[c + 1] (four lanes each).
  static void vecinos(const u16* t, const int* c, V& x, V& y) {
    const v2u64 a = cargar128(t + 4 * c[0]), b = cargar128(t + 4 * c[1]);
    x = reinterpret_cast<V>(__builtin_shufflevector(a, b, 0, 2));
    y = reinterpret_cast<V>(__builtin_shufflevector(a, b, 1, 3));
  }
};

#if defined(__x86_64__) || defined(__i386__)
#define TRAVIA_AVX2 __attribute__((target("avx2")))
#else
#define TRAVIA_AVX2
#endif

struct Ancho {
  using V = v16u16;
  using VB = v16u8;
  TRAVIA_AVX2 static V mulhi(V a, V b) {
    return reinterpret_cast<V>(_mm256_mulhi_epu16(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
  }
  TRAVIA_AVX2 static V sumaSat(V a, V b) {
    return reinterpret_cast<V>(_mm256_adds_epu16(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
  }
  TRAVIA_AVX2 static V alfa(V v) {
    return __builtin_shufflevector(v, v, 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
  }
  using VI = v8i32;
  TRAVIA_AVX2 static VI madd(V a, V b) {
    return reinterpret_cast<VI>(_mm256_madd_epi16(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
  }
  TRAVIA_AVX2 static VI pares(VI a, VI b) { return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14); }
  TRAVIA_AVX2 static VI impares(VI a, VI b) { return __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15); }
  using VY = v8u8;
  TRAVIA_AVX2 static VY bytes(VI v) { return __builtin_convertvector(v, VY); }
  using VF = float __attribute__((vector_size(64)));
  using VFI = std::int32_t __attribute__((vector_size(64)));
  TRAVIA_AVX2 static void bytesSaturados(V a, V b, u8* o) {
    const __m256i x = _mm256_packus_epi16(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_permute4x64_epi64(x, 0xD8));
  }
  TRAVIA_AVX2 static VF bgra(VF v) {
    return __builtin_shufflevector(v, v, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  }
  // The NV12 store of sixteen pixels in the instructions AVX2 has for it:
  // the same sums as the generic form below, in another order of lanes.
  static constexpr int kBloqueNV12 = 16;
  TRAVIA_AVX2 static void luma(const u16* d, u8* y);
  TRAVIA_AVX2 static void croma(const u16* a, const u16* b, u8* cbcr);
  // Only pointers cross it, so no vector meets the baseline's convention.
  __attribute__((target("avx2"), flatten, noinline)) static void filaHijos(Activa* act, int na, int y, int x, int n,
                                                                          u16* d);
  TRAVIA_AVX2 static VY entrelazados(VI a, VI b) {
    return bytes(__builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11));
  }
  TRAVIA_AVX2 static void vecinos(const u16* t, const int* c, V& x, V& y) {
    const v2u64 a = cargar128(t + 4 * c[0]), b = cargar128(t + 4 * c[1]);
    const v2u64 e = cargar128(t + 4 * c[2]), f = cargar128(t + 4 * c[3]);
    const v4u64 ab = __builtin_shufflevector(a, b, 0, 1, 2, 3), ef = __builtin_shufflevector(e, f, 0, 1, 2, 3);
    x = reinterpret_cast<V>(__builtin_shufflevector(ab, ef, 0, 2, 4, 6));
    y = reinterpret_cast<V>(__builtin_shufflevector(ab, ef, 1, 3, 5, 7));
  }
};

template <class C>
constexpr int kPx = static_cast<int>(sizeof(typename C::V) / 8);  // pixels per vector

template <class C>
inline typename C::V cargar(const u16* p) {
  typename C::V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class C>
inline void guardar(u16* p, typename C::V v) {
  std::memcpy(p, &v, sizeof v);
}
template <class C>
inline typename C::V cargarBytes(const u8* p) {
  typename C::VB b;
  std::memcpy(&b, p, sizeof b);
  return __builtin_convertvector(b, typename C::V) << 7;
}
template <class C>
inline typename C::V difundir(u32 v) {
  return typename C::V{} + static_cast<u16>(v);
}

// d = s + d·(1 − sa), exact for sa = 0 and for sa = 1.
template <class C>
inline typename C::V sobre(typename C::V s, typename C::V d) {
  using V = typename C::V;
  const V uno = difundir<C>(kUno);
  const V sa = C::alfa(s);
  const V f0 = uno - (sa > uno ? uno : sa);
  const V f = f0 + f0 + (f0 >> 7);  // (1 − sa) in 1/65536
  return C::sumaSat(s, f0 == uno ? d : C::mulhi(d, f));
}

// Runs op(i, k) over the row's pixels in steps of a vector; k < kPx on the last.
template <class C, class Op>
inline void porVectores(int n, Op op) {
  int i = 0;
  for (; i + kPx<C> <= n; i += kPx<C>) op(i, kPx<C>);
  if (i < n) op(i, n - i);
}

// Two vectors of pixels at a time (2·kPx); a short last block is padded.
template <class C, class Op>
inline void porBloques(int n, Op op) {
  constexpr int B = 2 * kPx<C>;
  int i = 0;
  for (; i + B <= n; i += B) op(i, B);
  if (i < n) op(i, n - i);
}

// The padded copy of a short last step.
template <class C>
struct Cola {
  alignas(32) u16 d[4 * kPx<C>] = {};
  alignas(32) u8 b[4 * kPx<C>] = {};
};

}  // namespace travia::plataforma::rapido::fijo

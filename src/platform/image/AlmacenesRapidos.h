#pragma once

// The stores of the fixed-point renderer's working rows: BGRA bytes, and
// NV12 BT.709 video range two rows at a time.

#include "platform/image/RenderRapidoVectores.h"

namespace travia::plataforma::rapido::fijo {

// Round half up to bytes; a value past 1 (an unclamped blend) stores 255.
template <class C>
void guardarBGRA(const u16* __restrict d, u8* __restrict o, int n) {
  using V = typename C::V;
  constexpr int B = 2 * kPx<C>;
  const V medio = difundir<C>(64);
  porBloques<C>(n, [&](int i, int m) {
    alignas(32) u16 cola[4 * B] = {};
    alignas(32) u8 bytes[4 * B];
    const u16* p = d + 4 * i;
    if (m < B) p = static_cast<const u16*>(std::memcpy(cola, p, 8 * static_cast<std::size_t>(m)));
    // Above 65471 the sum would wrap: such values are far past 1 anyway.
    const V tope = difundir<C>(0xFF00);
    V a = cargar<C>(p), b = cargar<C>(p + 4 * kPx<C>);
    a = ((a > tope ? tope : a) + medio) >> 7;
    b = ((b > tope ? tope : b) + medio) >> 7;
    u8* destino = m < B ? bytes : o + 4 * i;
    C::bytesSaturados(a, b, destino);
    if (m < B) std::memcpy(o + 4 * i, bytes, 4 * static_cast<std::size_t>(m));
  });
}

// BT.709 video range from the working rows, clamped to 0…1 like the float
// store: Y = 16 + 219·Y′, Cb = 128 + 224·(B′ − Y′)/1.8556, Cr = 128 + 224·(R′ − Y′)/1.5748.
constexpr int kBitsNV12 = 22;
constexpr double kKr = 0.2126, kKg = 0.7152, kKb = 0.0722;
constexpr int coef(double k, double divisor) {
  const double v = k / divisor * (1 << kBitsNV12);
  return static_cast<int>(v + (v >= 0 ? 0.5 : -0.5));
}
constexpr int kYR = coef(219 * kKr, kUno), kYG = coef(219 * kKg, kUno), kYB = coef(219 * kKb, kUno);
// Chroma from the average of the two rows, summed over the two columns.
constexpr double kFb = 224.0 / 1.8556, kFr = 224.0 / 1.5748;
constexpr int kMedio = 1 << (kBitsNV12 - 1);

constexpr int kCbBs = coef(kFb * (1 - kKb), 2.0 * kUno), kCbGs = coef(-kFb * kKg, 2.0 * kUno);
constexpr int kCbRs = coef(-kFb * kKr, 2.0 * kUno), kCrRs = coef(kFr * (1 - kKr), 2.0 * kUno);
constexpr int kCrGs = coef(-kFr * kKg, 2.0 * kUno), kCrBs = coef(-kFr * kKb, 2.0 * kUno);

// Lanes B, G, R, A of every pixel times (b, g, r, 0), as 16-bit factors.
template <class C>
typename C::V factores(int b, int g, int r) {
  typename C::V v;
  const int f[4] = {b, g, r, 0};
  for (int q = 0; q < static_cast<int>(sizeof(v) / 2); ++q) v[q] = static_cast<u16>(f[q % 4]);
  return v;
}

template <class C>
inline typename C::V acotada(const u16* p) {
  const typename C::V v = cargar<C>(p), uno = difundir<C>(kUno);
  return v > uno ? uno : v;
}


template <class C>
void lumaFila(const u16* __restrict d, u8* __restrict y, int n) {
  using V = typename C::V;
  using VI = typename C::VI;
  constexpr int B = 2 * kPx<C>;
  const V k = factores<C>(kYB, kYG, kYR);
  int i0 = 0;
  if constexpr (C::kBloqueNV12 > 0) {
    for (; i0 + C::kBloqueNV12 <= n; i0 += C::kBloqueNV12) C::luma(d + 4 * i0, y + i0);
  }
  d += 4 * i0;
  y += i0;
  porBloques<C>(n - i0, [&](int i, int m) {
    alignas(32) u16 cola[4 * B] = {};
    const u16* p = d + 4 * i;
    if (m < B) p = static_cast<const u16*>(std::memcpy(cola, p, 8 * static_cast<std::size_t>(m)));
    const VI a = C::madd(acotada<C>(p), k), b = C::madd(acotada<C>(p + 4 * kPx<C>), k);
    const VI v = (C::pares(a, b) + C::impares(a, b) + ((16 << kBitsNV12) + kMedio)) >> kBitsNV12;
    const typename C::VY bytes = C::bytes(v);
    std::memcpy(y + i, &bytes, static_cast<std::size_t>(m));
  });
}

// Chroma of two rows from each 2×2 block; a last odd column pairs with itself.
template <class C>
void cromaFilas(const u16* __restrict a, const u16* __restrict b, u8* __restrict cbcr, int n) {
  using V = typename C::V;
  using VI = typename C::VI;
  constexpr int B = 2 * kPx<C>;
  const V kb = factores<C>(kCbBs, kCbGs, kCbRs), kr = factores<C>(kCrBs, kCrGs, kCrRs);
  int i0 = 0;
  if constexpr (C::kBloqueNV12 > 0) {
    for (; i0 + C::kBloqueNV12 <= n; i0 += C::kBloqueNV12) C::croma(a + 4 * i0, b + 4 * i0, cbcr + i0);
  }
  a += 4 * i0;
  b += 4 * i0;
  cbcr += i0;
  porBloques<C>(n - i0, [&](int i, int m) {
    alignas(32) u16 ca[4 * B] = {}, cb[4 * B] = {};
    const u16* p = a + 4 * i;
    const u16* q = b + 4 * i;
    if (m < B) {
      std::memcpy(ca, p, 8 * static_cast<std::size_t>(m));
      std::memcpy(cb, q, 8 * static_cast<std::size_t>(m));
      if (m % 2 != 0) {
        std::memcpy(ca + 4 * m, p + 4 * (m - 1), 8);
        std::memcpy(cb + 4 * m, q + 4 * (m - 1), 8);
      }
      p = ca;
      q = cb;
    }
    // The average of the two rows, which stays within 16 bits.
    const V v0 = (acotada<C>(p) + acotada<C>(q)) >> 1;
    const V v1 = (acotada<C>(p + 4 * kPx<C>) + acotada<C>(q + 4 * kPx<C>)) >> 1;
    auto suma = [&](V k) {
      const VI x = C::madd(v0, k), y = C::madd(v1, k);
      const VI px = C::pares(x, y) + C::impares(x, y);  // per pixel
      const VI s = (C::pares(px, px) + C::impares(px, px) + ((128 << kBitsNV12) + kMedio)) >> kBitsNV12;
      const VI cero = VI{} + 0, tope = VI{} + 255;
      return s < cero ? cero : (s > tope ? tope : s);
    };
    const VI vb = suma(kb), vr = suma(kr);
    const typename C::VY bytes = C::entrelazados(vb, vr);
    std::memcpy(cbcr + i, &bytes, static_cast<std::size_t>((m + 1) / 2 * 2));
  });
}

}  // namespace travia::plataforma::rapido::fijo

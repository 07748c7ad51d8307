/*
 * Resamples 8-bit BGRA rows in integer arithmetic, one axis at a time. A weight table for each
 * axis comes from pesosEje, which keeps recent tables in a list guarded by a mutex and returns
 * null when the source is too short for the taps, so the caller has to take another path.
 * filaVertical then blends source rows into one 16-bit row, filaHorizontal blends that row's
 * columns into 32-bit sums, and sumasAFlotantes scales them to floats. Each row routine lets AVX2
 * do the whole blocks it can and continues from the count returned with narrower code that
 * computes the same integers.
 */
#include "platform/image/RemuestreoEntero.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>

namespace travia::plataforma::nodos {

namespace {

// Turns one axis's float weights into a table with a fixed, even number of taps per output
// position. Each window is slid until it lies wholly inside the source, and the weights are moved
// to match, so the row loops can read every tap without testing bounds.
std::shared_ptr<const PesosEje> calcular(const ClavePesos& c, const std::function<int(int, float*)>& pesosFlotantes) {
  // Rounded up to even because the row loops take taps two at a time: 7 becomes 8, 8 stays 8. The
  // added tap keeps weight zero unless the slid window puts a real one there.
  const int tapsPar = (c.taps + 1) / 2 * 2;
  // A window longer than the source could not be slid inside it, and the clamp of inicio below
  // would have its bounds crossed.
  if (c.fuenteN < tapsPar || c.n <= 0) return nullptr;
  auto p = std::make_shared<PesosEje>();
  p->primero = c.primero;
  p->taps = tapsPar;
  p->inicio.resize(static_cast<std::size_t>(c.n));
  p->peso.assign(static_cast<std::size_t>(c.n) * tapsPar, 0);
  std::vector<float> w(static_cast<std::size_t>(c.taps));
  std::vector<int> q(static_cast<std::size_t>(c.taps));
  const int bajo = c.fuente0, alto = c.fuente0 + c.fuenteN - 1;
  for (int k = 0; k < c.n; ++k) {
    const int i0 = pesosFlotantes(k, w.data());
    // Rounded to the weights' scale with the remainder on the largest tap,
    // so a uniform picture stays exactly uniform.
    int suma = 0, mayor = 0;
    for (int t = 0; t < c.taps; ++t) {
      q[static_cast<std::size_t>(t)] = static_cast<int>(std::lround(w[static_cast<std::size_t>(t)] * (1 << kBitsPeso)));
      suma += q[static_cast<std::size_t>(t)];
      if (std::abs(w[static_cast<std::size_t>(t)]) > std::abs(w[static_cast<std::size_t>(mayor)])) mayor = t;
    }
    // Three taps of 1/3 at a scale of 16384 round to 5461 each and add up to 16383, so the first
    // of them takes the missing 1. When every weight rounds to zero the row stays zero instead of
    // gaining a full weight on tap 0.
    if (suma != 0) q[static_cast<std::size_t>(mayor)] += (1 << kBitsPeso) - suma;
    // With source pixels 0 to 9 and four taps, a window starting at -2 is moved to 0 and one
    // starting at 8 is moved to 6, whose last tap is pixel 9.
    const int inicio = std::clamp(i0, bajo, alto - tapsPar + 1);
    p->inicio[static_cast<std::size_t>(k)] = inicio;
    std::int16_t* d = p->peso.data() + static_cast<std::size_t>(k) * tapsPar;
    for (int t = 0; t < c.taps; ++t) {
      const int i = i0 + t;
      // A tap outside the source is dropped without renormalising the rest, so the row adds up to
      // less than one and the picture fades towards transparent at its border, as in the float
      // path.
      if (!c.replicar && (i < bajo || i > alto)) continue;
      // Added rather than assigned, since replicated taps share a cell: in the window moved from
      // -2 to 0, taps -2, -1 and 0 all land on the first weight.
      d[std::clamp(i, bajo, alto) - inicio] = static_cast<std::int16_t>(d[std::clamp(i, bajo, alto) - inicio] + q[static_cast<std::size_t>(t)]);
    }
  }
  return p;
}

}  // namespace

// Looks the key up and moves a hit to the front, so the entry dropped from the back is the least
// recently used. A hit ignores pesosFlotantes, so whatever that function depends on must be part
// of the key. Null results are kept too, which spares repeating the attempt.
std::shared_ptr<const PesosEje> pesosEje(const ClavePesos& clave,
                                         const std::function<int(int, float*)>& pesosFlotantes) {
  static std::mutex cerrojo;
  static std::list<std::pair<ClavePesos, std::shared_ptr<const PesosEje>>> recientes;
  {
    std::lock_guard lock(cerrojo);
    for (auto it = recientes.begin(); it != recientes.end(); ++it) {
      if (it->first == clave) {
        recientes.splice(recientes.begin(), recientes, it);
        return it->second;
      }
    }
  }
  // Computed with the mutex released, so a long table does not hold up threads asking for others.
  // Two threads missing the same key at once each compute and insert it; lookups then find the one
  // nearer the front.
  auto p = calcular(clave, pesosFlotantes);
  std::lock_guard lock(cerrojo);
  // The list and the callers share ownership, so a table dropped from here lives on while a node
  // still holds it.
  recientes.emplace_front(clave, p);
  // Both axes of a few scaled sources.
  if (recientes.size() > 16) recientes.pop_back();
  return p;
}

namespace {

// Σ pesos[t] · filas[t][c], sixteen bytes at a time with the taps in pairs;
// `guardar(c, sumas)` takes bytes c … c + 15, `uno(c, suma)` a single one.
template <class Guardar, class Uno>
void sumarPares(const std::uint8_t* const* filas, const std::int16_t* pesos, int taps, int c, int bytes,
                Guardar&& guardar, Uno&& uno) noexcept {
  // Needs an even taps, because filas[t + 1] and pesos[t + 1] are read for every t. It starts at
  // the c it is given, which lets it finish a row that wider code began.
  const __m128i cero = _mm_setzero_si128();
  for (; c + 16 <= bytes; c += 16) {
    __m128i a[4] = {cero, cero, cero, cero};
    for (int t = 0; t < taps; t += 2) {
      const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(filas[t] + c));
      const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(filas[t + 1] + c));
      // Both weights of the pair packed into each 32-bit lane, the first in the low half. Going
      // through uint16_t stops a negative first weight from spreading its sign over the second: -1
      // and 2 give 0x0002FFFF.
      const __m128i w = _mm_set1_epi32(static_cast<int>(static_cast<std::uint16_t>(pesos[t]) |
                                                        (static_cast<std::uint32_t>(static_cast<std::uint16_t>(pesos[t + 1])) << 16)));
      const __m128i bajo = _mm_unpacklo_epi8(r0, r1), alto = _mm_unpackhi_epi8(r0, r1);
      // Interleaving the two rows puts both bytes of a column side by side, and widening with zero
      // keeps them unsigned. The multiply-add then yields one 32-bit sum per column: bytes 200 and
      // 50 with weights -100 and 300 give -20000 + 15000 = -5000.
      a[0] = _mm_add_epi32(a[0], _mm_madd_epi16(_mm_unpacklo_epi8(bajo, cero), w));
      a[1] = _mm_add_epi32(a[1], _mm_madd_epi16(_mm_unpackhi_epi8(bajo, cero), w));
      a[2] = _mm_add_epi32(a[2], _mm_madd_epi16(_mm_unpacklo_epi8(alto, cero), w));
      a[3] = _mm_add_epi32(a[3], _mm_madd_epi16(_mm_unpackhi_epi8(alto, cero), w));
    }
    guardar(c, a);
  }
  // The rest one byte at a time, in the same integers.
  for (; c < bytes; ++c) {
    std::int32_t acc = 0;
    for (int t = 0; t < taps; ++t) acc += pesos[t] * filas[t][c];
    uno(c, acc);
  }
}

// The same in AVX2, thirty-two bytes at a time, into 16-bit values (d16,
// rounded as filaVertical does) or whole sums (d32); returns the bytes done.
// The unpacks work within each 128-bit half, so a[k] holds bytes 4k … 4k + 3
// of each half.
__attribute__((target("avx2"))) int sumarParesAvx2(const std::uint8_t* const* filas, const std::int16_t* pesos,
                                                    int taps, int bytes, std::int16_t* d16, std::int32_t* d32) noexcept {
  // The destination that is not null selects the output form. The count returned is a multiple of
  // 32, and the caller must do the remaining bytes.
  int c = 0;
  const __m256i cero = _mm256_setzero_si256(), medio = _mm256_set1_epi32(1 << 7);
  for (; c + 32 <= bytes; c += 32) {
    __m256i a[4] = {cero, cero, cero, cero};
    for (int t = 0; t < taps; t += 2) {
      const __m256i r0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(filas[t] + c));
      const __m256i r1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(filas[t + 1] + c));
      const __m256i w = _mm256_set1_epi32(static_cast<int>(static_cast<std::uint16_t>(pesos[t]) |
                                                           (static_cast<std::uint32_t>(static_cast<std::uint16_t>(pesos[t + 1])) << 16)));
      const __m256i bajo = _mm256_unpacklo_epi8(r0, r1), alto = _mm256_unpackhi_epi8(r0, r1);
      a[0] = _mm256_add_epi32(a[0], _mm256_madd_epi16(_mm256_unpacklo_epi8(bajo, cero), w));
      a[1] = _mm256_add_epi32(a[1], _mm256_madd_epi16(_mm256_unpackhi_epi8(bajo, cero), w));
      a[2] = _mm256_add_epi32(a[2], _mm256_madd_epi16(_mm256_unpacklo_epi8(alto, cero), w));
      a[3] = _mm256_add_epi32(a[3], _mm256_madd_epi16(_mm256_unpackhi_epi8(alto, cero), w));
    }
    if (d16 != nullptr) {
      for (int k = 0; k < 4; ++k) a[k] = _mm256_srai_epi32(_mm256_add_epi32(a[k], medio), 8);
      // The pack also works per half, leaving p with values 0-7 and 16-23 and q with 8-15 and
      // 24-31. The permutes join the two low halves, then the two high ones, to restore column
      // order.
      const __m256i p = _mm256_packs_epi32(a[0], a[1]), q = _mm256_packs_epi32(a[2], a[3]);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d16 + c), _mm256_permute2x128_si256(p, q, 0x20));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d16 + c + 16), _mm256_permute2x128_si256(p, q, 0x31));
    } else {
      // Here a[0] holds sums 0-3 and 16-19 and a[1] holds 4-7 and 20-23, so all four low halves
      // are written before the high ones.
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d32 + c), _mm256_permute2x128_si256(a[0], a[1], 0x20));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d32 + c + 8), _mm256_permute2x128_si256(a[2], a[3], 0x20));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d32 + c + 16), _mm256_permute2x128_si256(a[0], a[1], 0x31));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d32 + c + 24), _mm256_permute2x128_si256(a[2], a[3], 0x31));
    }
  }
  return c;
}

// Two outputs at a time, one in each 128-bit half; returns how many it did.
__attribute__((target("avx2"))) int filaHorizontalAvx2(const std::int16_t* fila, int origen, const PesosEje& p,
                                                        int desde, int n, std::int32_t* destino) noexcept {
  // An odd last output is left to the caller's loop, as its partner's entry may lie past the end
  // of the table.
  const int taps = p.taps;
  int i = 0;
  for (; i + 2 <= n; i += 2) {
    const auto k = static_cast<std::size_t>(desde + i - p.primero);
    const std::int16_t* s0 = fila + 4 * static_cast<std::ptrdiff_t>(p.inicio[k] - origen);
    const std::int16_t* s1 = fila + 4 * static_cast<std::ptrdiff_t>(p.inicio[k + 1] - origen);
    const std::int16_t* w0 = p.peso.data() + k * static_cast<std::size_t>(taps);
    const std::int16_t* w1 = w0 + taps;
    __m256i acc = _mm256_setzero_si256();
    for (int t = 0; t < taps; t += 2) {
      const __m256i v = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 4 * t))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 4 * t)), 1);
      // Shifting each half down by 8 bytes brings its second pixel beside the first, so one
      // multiply-add weighs both pixels channel by channel.
      const __m256i pares = _mm256_unpacklo_epi16(v, _mm256_srli_si256(v, 8));
      std::int32_t par0, par1;
      std::memcpy(&par0, w0 + t, sizeof par0);
      std::memcpy(&par1, w1 + t, sizeof par1);
      acc = _mm256_add_epi32(acc, _mm256_madd_epi16(pares, _mm256_setr_epi32(par0, par0, par0, par0, par1, par1, par1, par1)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destino + 4 * i), acc);
  }
  return i;
}

// Adds veces times each byte to 16-bit running sums, which wrap at 65536. Bytes of 255 therefore
// fit up to a total count of 257, as 257 · 255 = 65535.
__attribute__((target("avx2"))) int acumularFilaAvx2(const std::uint8_t* fila, std::uint16_t veces, int bytes,
                                                      std::uint16_t* sumas) noexcept {
  const __m256i w = _mm256_set1_epi16(static_cast<short>(veces));
  int c = 0;
  // Most rows count once: no multiply.
  if (veces == 1)
    for (; c + 32 <= bytes; c += 32) {
      const __m128i* s = reinterpret_cast<const __m128i*>(fila + c);
      auto* d = reinterpret_cast<__m256i*>(sumas + c);
      _mm256_storeu_si256(d, _mm256_add_epi16(_mm256_loadu_si256(d), _mm256_cvtepu8_epi16(_mm_loadu_si128(s))));
      _mm256_storeu_si256(d + 1,
                          _mm256_add_epi16(_mm256_loadu_si256(d + 1), _mm256_cvtepu8_epi16(_mm_loadu_si128(s + 1))));
    }
  for (; c + 16 <= bytes; c += 16) {
    const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(fila + c)));
    auto* d = reinterpret_cast<__m256i*>(sumas + c);
    _mm256_storeu_si256(d, _mm256_add_epi16(_mm256_loadu_si256(d), _mm256_mullo_epi16(b, w)));
  }
  return c;
}

// The functions built for AVX2 must run only after this returns true, since a processor without it
// would fault on their instructions. The answer is looked up once and kept.
bool hayAvx2() {
  static const bool si = __builtin_cpu_supports("avx2");
  return si;
}

}  // namespace

// When false, the 128-bit and scalar code does whole rows. It is a plain bool read by every row
// routine, so it must not change while another thread is running one.
bool usarAvx2EnEnteros = true;

// Blends taps rows of n pixels and drops 8 bits with rounding to nearest, so a sum of 383 gives 1
// and 384 gives 2. The vector pack saturates while the scalar cast keeps the low bits, so they
// agree as long as the shifted sum fits in 16 bits.
void filaVertical(const std::uint8_t* const* filas, const std::int16_t* pesos, int taps, int n,
                  std::int16_t* destino) noexcept {
  const __m128i medio = _mm_set1_epi32(1 << 7);
  const int hechos = usarAvx2EnEnteros && hayAvx2() ? sumarParesAvx2(filas, pesos, taps, 4 * n, destino, nullptr) : 0;
  sumarPares(
      filas, pesos, taps, hechos, 4 * n,
      [&](int c, __m128i* a) {
        for (int k = 0; k < 4; ++k) a[k] = _mm_srai_epi32(_mm_add_epi32(a[k], medio), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destino + c), _mm_packs_epi32(a[0], a[1]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destino + c + 8), _mm_packs_epi32(a[2], a[3]));
      },
      [&](int c, std::int32_t acc) { destino[c] = static_cast<std::int16_t>((acc + (1 << 7)) >> 8); });
  // One transparent pixel follows the row, so destino needs room for n + 1 pixels.
  std::memset(destino + 4 * n, 0, 4 * sizeof(std::int16_t));
}

// The same blend with the full 32-bit sums kept: nothing is rounded away, so the scale is still
// that of the weights, and no extra pixel is written.
void sumasFilas(const std::uint8_t* const* filas, const std::int16_t* pesos, int taps, int n,
                std::int32_t* destino) noexcept {
  const int hechos = usarAvx2EnEnteros && hayAvx2() ? sumarParesAvx2(filas, pesos, taps, 4 * n, nullptr, destino) : 0;
  sumarPares(
      filas, pesos, taps, hechos, 4 * n,
      [&](int c, __m128i* a) {
        for (int k = 0; k < 4; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(destino + c + 4 * k), a[k]);
      },
      [&](int c, std::int32_t acc) { destino[c] = acc; });
}

void acumularFila(const std::uint8_t* fila, std::uint16_t veces, int bytes, std::uint16_t* sumas) noexcept {
  int c = usarAvx2EnEnteros && hayAvx2() ? acumularFilaAvx2(fila, veces, bytes, sumas) : 0;
  const __m128i w = _mm_set1_epi16(static_cast<short>(veces)), cero = _mm_setzero_si128();
  for (; c + 16 <= bytes; c += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fila + c));
    auto* d = reinterpret_cast<__m128i*>(sumas + c);
    _mm_storeu_si128(d, _mm_add_epi16(_mm_loadu_si128(d), _mm_mullo_epi16(_mm_unpacklo_epi8(b, cero), w)));
    _mm_storeu_si128(d + 1, _mm_add_epi16(_mm_loadu_si128(d + 1), _mm_mullo_epi16(_mm_unpackhi_epi8(b, cero), w)));
  }
  // The cast wraps as the vector additions do, so the result does not depend on which loop handled
  // a byte.
  for (; c < bytes; ++c) sumas[c] = static_cast<std::uint16_t>(sumas[c] + veces * fila[c]);
}

// desde is an absolute output coordinate and origen the source column held at the start of fila.
// With primero -5 and desde 10 the first table row used is 15; if its window starts at column 40
// and origen is 32, reading begins 8 pixels in. The outputs asked for must lie within the table.
void filaHorizontal(const std::int16_t* fila, int origen, const PesosEje& p, int desde, int n,
                    std::int32_t* destino) noexcept {
  const int taps = p.taps;
  for (int i = usarAvx2EnEnteros && hayAvx2() ? filaHorizontalAvx2(fila, origen, p, desde, n, destino) : 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(desde + i - p.primero);
    const std::int16_t* s = fila + 4 * static_cast<std::ptrdiff_t>(p.inicio[k] - origen);
    const std::int16_t* w = p.peso.data() + k * static_cast<std::size_t>(taps);
    __m128i acc = _mm_setzero_si128();
    for (int t = 0; t < taps; t += 2) {
      // Two pixels' channels side by side: B0 B1 G0 G1 R0 R1 A0 A1.
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * t));
      const __m128i pares = _mm_unpacklo_epi16(v, _mm_srli_si128(v, 8));
      std::int32_t par;
      std::memcpy(&par, w + t, sizeof par);
      acc = _mm_add_epi32(acc, _mm_madd_epi16(pares, _mm_set1_epi32(par)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destino + 4 * i), acc);
  }
}

// Converts n pixels of sums to floats as sum · escala + sesgo, alpha included. With an escala of 1
// / (255 · 2^20), a full channel sums to 267386880 and becomes 1.0.
void sumasAFlotantes(const std::int32_t* sumas, float* destino, int n, float escala, float sesgo,
                     bool acotar) noexcept {
  using v4f = float __attribute__((vector_size(16)));
  using v4i = std::int32_t __attribute__((vector_size(16)));
  for (int i = 0; i < n; ++i) {
    v4i s;
    std::memcpy(&s, sumas + 4 * i, sizeof s);
    // The shuffle swaps the first and third channels, turning B, G, R, A into R, G, B, A.
    v4f f = __builtin_convertvector(__builtin_shufflevector(s, s, 2, 1, 0, 3), v4f) * escala + sesgo;
    if (acotar) {
      // Alpha is limited to 0…1 first because it is then the ceiling for the colours, which are
      // premultiplied: with alpha 0.5, a red of 0.6 becomes 0.5.
      const float a = std::clamp(f[3], 0.0f, 1.0f);
      const v4f alfa = {a, a, a, a}, cero = {0, 0, 0, 0};
      f = f < cero ? cero : f;
      f = f > alfa ? alfa : f;
      f[3] = a;
    }
    std::memcpy(destino + 4 * i, &f, sizeof f);
  }
}

}  // namespace travia::plataforma::nodos

#include "platform/image/RemuestreoEntero.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>

namespace travia::plataforma::nodos {

namespace {

std::shared_ptr<const PesosEje> calcular(const ClavePesos& c, const std::function<int(int, float*)>& pesosFlotantes) {
  const int tapsPar = (c.taps + 1) / 2 * 2;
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
    if (suma != 0) q[static_cast<std::size_t>(mayor)] += (1 << kBitsPeso) - suma;
    const int inicio = std::clamp(i0, bajo, alto - tapsPar + 1);
    p->inicio[static_cast<std::size_t>(k)] = inicio;
    std::int16_t* d = p->peso.data() + static_cast<std::size_t>(k) * tapsPar;
    for (int t = 0; t < c.taps; ++t) {
      const int i = i0 + t;
      if (!c.replicar && (i < bajo || i > alto)) continue;
      d[std::clamp(i, bajo, alto) - inicio] = static_cast<std::int16_t>(d[std::clamp(i, bajo, alto) - inicio] + q[static_cast<std::size_t>(t)]);
    }
  }
  return p;
}

}  // namespace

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
  auto p = calcular(clave, pesosFlotantes);
  std::lock_guard lock(cerrojo);
  recientes.emplace_front(clave, p);
  // Both axes of a few scaled sources.
  if (recientes.size() > 16) recientes.pop_back();
  return p;
}

void filaVertical(const std::uint8_t* const* filas, const std::int16_t* pesos, int taps, int n,
                  std::int16_t* destino) noexcept {
  const int bytes = 4 * n;
  int c = 0;
  const __m128i cero = _mm_setzero_si128(), medio = _mm_set1_epi32(1 << 7);
  for (; c + 16 <= bytes; c += 16) {
    __m128i a[4] = {cero, cero, cero, cero};
    for (int t = 0; t < taps; t += 2) {
      const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(filas[t] + c));
      const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(filas[t + 1] + c));
      const __m128i w = _mm_set1_epi32(static_cast<int>(static_cast<std::uint16_t>(pesos[t]) |
                                                        (static_cast<std::uint32_t>(static_cast<std::uint16_t>(pesos[t + 1])) << 16)));
      const __m128i bajo = _mm_unpacklo_epi8(r0, r1), alto = _mm_unpackhi_epi8(r0, r1);
      a[0] = _mm_add_epi32(a[0], _mm_madd_epi16(_mm_unpacklo_epi8(bajo, cero), w));
      a[1] = _mm_add_epi32(a[1], _mm_madd_epi16(_mm_unpackhi_epi8(bajo, cero), w));
      a[2] = _mm_add_epi32(a[2], _mm_madd_epi16(_mm_unpacklo_epi8(alto, cero), w));
      a[3] = _mm_add_epi32(a[3], _mm_madd_epi16(_mm_unpackhi_epi8(alto, cero), w));
    }
    for (__m128i& v : a) v = _mm_srai_epi32(_mm_add_epi32(v, medio), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destino + c), _mm_packs_epi32(a[0], a[1]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destino + c + 8), _mm_packs_epi32(a[2], a[3]));
  }
  // The rest one byte at a time, in the same integers.
  for (; c < bytes; ++c) {
    std::int32_t acc = 0;
    for (int t = 0; t < taps; ++t) acc += pesos[t] * filas[t][c];
    destino[c] = static_cast<std::int16_t>((acc + (1 << 7)) >> 8);
  }
  std::memset(destino + bytes, 0, 4 * sizeof(std::int16_t));
}

void filaHorizontal(const std::int16_t* fila, int origen, const PesosEje& p, int desde, int n,
                    std::int32_t* destino) noexcept {
  const int taps = p.taps;
  for (int i = 0; i < n; ++i) {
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

}  // namespace travia::plataforma::nodos

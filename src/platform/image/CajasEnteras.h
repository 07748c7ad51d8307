#pragma once

// Integer box averages shared by the blur nodes: sums of integers give the
// same bytes wherever a tile starts, and a running sum costs the same per
// pixel whatever the radius.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/image/PreparacionUnica.h"
#include "platform/image/Vector.h"

namespace travia::plataforma::nodos {

constexpr float kEscalaCaja = 65535.0f;

// Sums stay in 32 bits: radii are capped so (2r + 1) · 65535 · a few fits.
// Truncation rather than floor and float rather than double keep the loops
// in SIMD; only sameness across tiles matters, and both keep it.
inline std::int32_t promedio(std::int32_t acc, float inv) {
  return static_cast<std::int32_t>(static_cast<float>(acc) * inv + 0.5f);
}

// One box average along a row of RGBA integers; reads beyond it count as zero.
inline void cajaH(const std::int32_t* s, std::int32_t* d, int largo, int radio) {
  using simd::v4i;
  const float inv = 1.0f / (2.0f * static_cast<float>(radio) + 1.0f);
  auto en = [&](int k) {
    v4i v;
    std::memcpy(&v, s + 4 * k, sizeof v);
    return v;
  };
  v4i acc = {0, 0, 0, 0};
  for (int k = 0; k <= std::min(radio, largo - 1); ++k) acc += en(k);
  for (int k = 0; k < largo; ++k) {
    const v4i r = __builtin_convertvector(__builtin_convertvector(acc, simd::v4f) * inv + 0.5f, v4i);
    std::memcpy(d + 4 * k, &r, sizeof r);
    const int entra = k + radio + 1, sale = k - radio;
    if (entra < largo) acc += en(entra);
    if (sale >= 0) acc -= en(sale);
  }
}

// The same down the columns, a whole row at a time so memory is read in
// order: `n` integers per row, row k of the source at fuente(k) and of the
// result at destino(k); `acc` holds n sums.
template <class Fuente, class Destino>
void cajaV(Fuente&& fuente, Destino&& destino, int filas, int n, int radio, std::int32_t* __restrict acc) {
  const float inv = 1.0f / (2.0f * static_cast<float>(radio) + 1.0f);
  std::fill(acc, acc + n, 0);
  for (int k = 0; k <= std::min(radio, filas - 1); ++k) {
    const std::int32_t* __restrict e = fuente(k);
    for (int i = 0; i < n; ++i) acc[i] += e[i];
  }
  for (int k = 0; k < filas; ++k) {
    std::int32_t* __restrict fila = destino(k);
    for (int i = 0; i < n; ++i) fila[i] = promedio(acc[i], inv);
    const int entra = k + radio + 1, sale = k - radio;
    if (entra < filas) {
      const std::int32_t* __restrict e = fuente(entra);
      for (int i = 0; i < n; ++i) acc[i] += e[i];
    }
    if (sale >= 0) {
      const std::int32_t* __restrict o = fuente(sale);
      for (int i = 0; i < n; ++i) acc[i] -= o[i];
    }
  }
}

inline void cajaV(const std::int32_t* s, std::int32_t* d, int filas, int n, std::size_t paso, int radio,
                  std::int32_t* acc) {
  cajaV([=](int k) { return s + static_cast<std::size_t>(k) * paso; },
        [=](int k) { return d + static_cast<std::size_t>(k) * paso; }, filas, n, radio, acc);
}

// Runs the passes of one axis; the result ends where `a` points.
template <class F>
void pasadas(std::int32_t*& a, std::int32_t*& b, const std::vector<int>& radios, F&& una) {
  for (int radio : radios) {
    una(a, b, radio);
    std::swap(a, b);
  }
}

// Large integer scratch kept between frames: a blurred frame is tens of
// megabytes, and fresh pages cost more than the blur itself.
// Thread: any thread.
class ReservaEnteros {
 public:
  struct Bloque {
    std::unique_ptr<std::int32_t[]> datos;
    std::size_t tamano = 0;
  };
  static Bloque tomar(std::size_t n) {
    std::lock_guard lock(cerrojo());
    auto& libres = lista();
    auto mejor = libres.end();
    for (auto it = libres.begin(); it != libres.end(); ++it)
      if (it->tamano >= n && (mejor == libres.end() || it->tamano < mejor->tamano)) mejor = it;
    if (mejor == libres.end()) return {std::unique_ptr<std::int32_t[]>(new std::int32_t[n]), n};
    Bloque b = std::move(*mejor);
    libres.erase(mejor);
    return b;
  }
  static void devolver(Bloque b) {
    if (!b.datos) return;
    std::lock_guard lock(cerrojo());
    auto& libres = lista();
    if (libres.size() >= 4) libres.erase(libres.begin());
    libres.push_back(std::move(b));
  }

 private:
  static std::mutex& cerrojo() {
    static std::mutex m;
    return m;
  }
  static std::vector<Bloque>& lista() {
    static std::vector<Bloque> l;
    return l;
  }
};

inline void cuantizar(const float* f, std::int32_t* q, int n) {
  for (int i = 0; i < n; ++i) q[i] = static_cast<std::int32_t>(f[i] * kEscalaCaja + 0.5f);
}

}  // namespace travia::plataforma::nodos

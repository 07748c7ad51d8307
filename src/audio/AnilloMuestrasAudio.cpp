#include "audio/AnilloMuestrasAudio.h"

#include <algorithm>
#include <cstring>

namespace travia {

AnilloMuestrasAudio::AnilloMuestrasAudio(int capacidadPotenciaDe2)
    : capacidad_(std::int64_t{1} << capacidadPotenciaDe2),
      mascara_(capacidad_ - 1),
      l_(static_cast<std::size_t>(capacidad_), 0.0F),
      r_(static_cast<std::size_t>(capacidad_), 0.0F) {}

// Calls tramo(slot, offset, count) for the at most two contiguous pieces that
// cover n indices from inicio.
template <typename F>
void AnilloMuestrasAudio::porTramos(std::int64_t inicio, std::int64_t n, F&& tramo) noexcept {
  if (n <= 0) return;
  n = std::min(n, capacidad_);
  const std::int64_t slot = inicio & mascara_;
  const std::int64_t primero = std::min(n, capacidad_ - slot);
  tramo(slot, std::int64_t{0}, primero);
  if (primero < n) tramo(std::int64_t{0}, primero, n - primero);
}

void AnilloMuestrasAudio::escribir(std::int64_t en, const float* l, const float* r, std::int64_t n) noexcept {
  // A write longer than the ring only keeps its last capacidad samples, which
  // is what writing them one by one would leave behind.
  if (n > capacidad_) {
    en += n - capacidad_;
    l += n - capacidad_;
    r += n - capacidad_;
    n = capacidad_;
  }
  porTramos(en, n, [&](std::int64_t slot, std::int64_t desde, std::int64_t cuenta) {
    const auto bytes = static_cast<std::size_t>(cuenta) * sizeof(float);
    std::memcpy(l_.data() + slot, l + desde, bytes);
    std::memcpy(r_.data() + slot, r + desde, bytes);
  });
}

void AnilloMuestrasAudio::leer(std::int64_t desde, std::int64_t n, float* l, float* r) noexcept {
  if (n > capacidad_) {
    // Indices beyond one lap cannot hold anything distinct; they read as silence.
    std::fill(l + capacidad_, l + n, 0.0F);
    std::fill(r + capacidad_, r + n, 0.0F);
    n = capacidad_;
  }
  porTramos(desde, n, [&](std::int64_t slot, std::int64_t hacia, std::int64_t cuenta) {
    const auto bytes = static_cast<std::size_t>(cuenta) * sizeof(float);
    std::memcpy(l + hacia, l_.data() + slot, bytes);
    std::memcpy(r + hacia, r_.data() + slot, bytes);
    std::memset(l_.data() + slot, 0, bytes);
    std::memset(r_.data() + slot, 0, bytes);
  });
}

void AnilloMuestrasAudio::borrar(std::int64_t desde, std::int64_t n) noexcept {
  porTramos(desde, n, [&](std::int64_t slot, std::int64_t, std::int64_t cuenta) {
    const auto bytes = static_cast<std::size_t>(cuenta) * sizeof(float);
    std::memset(l_.data() + slot, 0, bytes);
    std::memset(r_.data() + slot, 0, bytes);
  });
}

void AnilloMuestrasAudio::fundir(std::int64_t hacia, std::int64_t desde, const float* pesos, std::int64_t n) noexcept {
  for (std::int64_t k = 0; k < n; ++k) {
    const auto a = static_cast<std::size_t>((hacia + k) & mascara_);
    const auto b = static_cast<std::size_t>((desde + k) & mascara_);
    l_[a] += pesos[k] * (l_[b] - l_[a]);
    r_[a] += pesos[k] * (r_[b] - r_[a]);
  }
}

void AnilloMuestrasAudio::anticipar(std::int64_t desde, std::int64_t n) const noexcept {
  constexpr std::int64_t porLinea = 64 / sizeof(float);
  if (n <= 0) return;
  n = std::min(n, capacidad_);
  for (std::int64_t k = 0; k < n; k += porLinea) {
    const auto slot = static_cast<std::size_t>((desde + k) & mascara_);
    __builtin_prefetch(l_.data() + slot, 1);
    __builtin_prefetch(r_.data() + slot, 1);
  }
  // The last slot, when the run does not start on a line boundary.
  const auto ultimo = static_cast<std::size_t>((desde + n - 1) & mascara_);
  __builtin_prefetch(l_.data() + ultimo, 1);
  __builtin_prefetch(r_.data() + ultimo, 1);
}

void AnilloMuestrasAudio::limpiar() noexcept {
  std::fill(l_.begin(), l_.end(), 0.0F);
  std::fill(r_.begin(), r_.end(), 0.0F);
}

}  // namespace travia

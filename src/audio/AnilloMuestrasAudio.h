#pragma once

#include <cstdint>
#include <vector>

namespace travia {

// Stereo ring addressed by absolute timeline index (slot = index & mascara).
// Thread: none of its own; the owning channel's lock guards it.
class AnilloMuestrasAudio {
 public:
  explicit AnilloMuestrasAudio(int capacidadPotenciaDe2 = 18);

  std::int64_t capacidad() const noexcept { return capacidad_; }
  std::int64_t mascara() const noexcept { return mascara_; }

  void escribir(std::int64_t en, const float* l, const float* r, std::int64_t n) noexcept;
  // Zeroes every slot it reads so a later read of the same index finds silence.
  void leer(std::int64_t desde, std::int64_t n, float* l, float* r) noexcept;
  void borrar(std::int64_t desde, std::int64_t n) noexcept;
  // Crossfades n slots from `hacia` into those from `desde`: slot hacia + k
  // keeps 1 − pesos[k] of its sample and takes pesos[k] of desde + k's. It
  // runs forward, so the two runs may overlap when desde lies after hacia.
  void fundir(std::int64_t hacia, std::int64_t desde, const float* pesos, std::int64_t n) noexcept;
  // Asks the cache for the slots a coming leer will read and then zero. Only a
  // hint: it touches no sample, so it needs no lock.
  void anticipar(std::int64_t desde, std::int64_t n) const noexcept;
  void limpiar() noexcept;

 private:
  template <typename F>
  void porTramos(std::int64_t inicio, std::int64_t n, F&& tramo) noexcept;

  std::int64_t capacidad_;
  std::int64_t mascara_;
  std::vector<float> l_;
  std::vector<float> r_;
};

}  // namespace travia

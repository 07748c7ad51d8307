#pragma once

#include <cstdint>
#include <mutex>

#include "platform/clock/MutexHerencia.h"
#include <optional>

namespace travia::plataforma {

// The timebase of one playing item: maps host time (CLOCK_MONOTONIC ns) to
// item time (seconds from the start of the media) at the current rate. Rate
// 0 holds the item time still. Every change re-anchors at the present, so
// the item time never jumps except when set.
// Thread: any thread.
class RelojReproduccion {
 public:
  // The item time at host time `hostNs`.
  double tiempoEn(std::uint64_t hostNs) const;
  double tiempoActual() const;
  // The host time at which the item reaches `tiempo`; none while the rate is 0.
  std::optional<std::uint64_t> hostPara(double tiempo) const;
  double tasa() const;

  void fijarTasa(double tasa);
  // Moves the item time to `tiempo` now, keeping the rate.
  void fijarTiempo(double tiempo);
  void fijarTasaYTiempo(double tasa, double tiempo);

 private:
  // Read by the real-time render threads as well as the player's own.
  mutable MutexHerencia mutex_;
  std::uint64_t anclaHost_ = 0;
  double anclaTiempo_ = 0;
  double tasa_ = 0;
};

}  // namespace travia::plataforma

/*
 * Item time is a straight line through an anchor: anchor time plus elapsed host seconds times the
 * rate. Reads evaluate that line or invert it, and setters replace the anchor. All of it happens
 * under one mutex, so a reader cannot pair an old anchor with a new rate.
 */
#include "platform/player/RelojReproduccion.h"

#include <cmath>

#include "platform/clock/RelojHost.h"

namespace travia::plataforma {

namespace {
// Subtracts the smaller host time from the larger, since an unsigned difference would wrap. One
// second before an anchor at 5 s, rate 2 gives 3 s.
double desde(std::uint64_t hostNs, std::uint64_t ancla, double anclaTiempo, double tasa) {
  const double dt = hostNs >= ancla ? segundosDesdeNs(static_cast<std::int64_t>(hostNs - ancla))
                                    : -segundosDesdeNs(static_cast<std::int64_t>(ancla - hostNs));
  return anclaTiempo + dt * tasa;
}
}  // namespace

double RelojReproduccion::tiempoEn(std::uint64_t hostNs) const {
  std::lock_guard bloqueo(mutex_);
  return desde(hostNs, anclaHost_, anclaTiempo_, tasa_);
}

double RelojReproduccion::tiempoActual() const { return tiempoEn(ahoraNs()); }

std::optional<std::uint64_t> RelojReproduccion::hostPara(double tiempo) const {
  std::lock_guard bloqueo(mutex_);
  if (tasa_ == 0 || !std::isfinite(tiempo)) return std::nullopt;
  const double dt = (tiempo - anclaTiempo_) / tasa_;
  const double host = static_cast<double>(anclaHost_) + dt * 1e9;
  // The negated test also rejects NaN; the upper bound stays below 2^64, about 1.845e19, past
  // which the cast is undefined.
  if (!(host > 0) || host > 1.8e19) return std::nullopt;
  return static_cast<std::uint64_t>(host);
}

double RelojReproduccion::tasa() const {
  std::lock_guard bloqueo(mutex_);
  return tasa_;
}

void RelojReproduccion::fijarTasa(double tasa) {
  const std::uint64_t ahora = ahoraNs();
  std::lock_guard bloqueo(mutex_);
  // Needs the old anchor and rate, so it comes before both are replaced.
  anclaTiempo_ = desde(ahora, anclaHost_, anclaTiempo_, tasa_);
  anclaHost_ = ahora;
  tasa_ = tasa;
}

void RelojReproduccion::fijarTiempo(double tiempo) {
  const std::uint64_t ahora = ahoraNs();
  std::lock_guard bloqueo(mutex_);
  anclaTiempo_ = tiempo;
  anclaHost_ = ahora;
}

void RelojReproduccion::fijarTasaYTiempo(double tasa, double tiempo) {
  const std::uint64_t ahora = ahoraNs();
  std::lock_guard bloqueo(mutex_);
  anclaTiempo_ = tiempo;
  anclaHost_ = ahora;
  tasa_ = tasa;
}

}  // namespace travia::plataforma

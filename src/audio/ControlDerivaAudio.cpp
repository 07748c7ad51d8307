/*
 * Turns block stamps into a resampling rate: contar refreshes the long-term slope, and corregir
 * multiplies it by a small, bounded nudge from the smoothed error. There is no lock here, so the
 * owner must serialise the calls.
 */
#include "audio/ControlDerivaAudio.h"

#include <algorithm>

#include "audio/DecibelesAudio.h"

namespace travia {

void ControlDerivaAudio::reanclar(double destino) {
  errorSuavizado_ = 0.0;
  anclaDestino_ = destino;
  anclaMuestras_ = 0.0;
  muestrasEntrada_ = 0.0;
}

void ControlDerivaAudio::contar(double destino, std::int64_t muestras) {
  const double fs = frecuenciaAudio;
  const double c = muestrasEntrada_ - anclaMuestras_;
  if (c > fs * kVentanaMinima)
    estimacion_ = std::clamp((destino - anclaDestino_) / c, 1.0 - kDerivaMaxima, 1.0 + kDerivaMaxima);
  if (c > fs * kVentanaMaxima) {
    // Moving the anchor halfway to the current point halves the window: just past 30 s, about 15 s
    // remain.
    anclaDestino_ += (destino - anclaDestino_) * 0.5;
    anclaMuestras_ += c * 0.5;
  }
  // Added last: the stamp marks where this block begins, so only earlier input counts towards the
  // slope.
  muestrasEntrada_ += static_cast<double>(muestras);
}

void ControlDerivaAudio::desplazar(double muestras) { anclaDestino_ += muestras; }

double ControlDerivaAudio::corregir(double error) {
  errorSuavizado_ += (error - errorSuavizado_) * kSuavizado;
  const double e = errorSuavizado_ / (frecuenciaAudio * kErrorPleno);
  const double f = 1.0 + std::clamp(e, -kCorreccionMaxima, kCorreccionMaxima);
  relacion_ = std::clamp(f * estimacion_, 1.0 - kDerivaMaxima, 1.0 + kDerivaMaxima);
  return relacion_;
}

}  // namespace travia

/*
 * Turns stereo quanta into peak, RMS, falling-peak and held-peak levels. Raw samples pass through
 * reducir, one side at a time, while a caller with its own reductions enters at the second
 * actualizar. That overload advances the levels under cerrojo_, and leer copies them out,
 * converting the running mean square to decibels only then. The smoothing factor is cached outside
 * the lock, so updates must not overlap one another.
 */
#include "audio/MedidorNivelAudio.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "audio/DecibelesAudio.h"

namespace travia {
MedidorNivelAudio::Reduccion MedidorNivelAudio::reducir(const float* x, long n) noexcept {
  // Eight independent lanes let the compiler vectorise without reassociating
  // one long dependency chain; comparisons instead of fmax skip NaN as well.
  constexpr long carriles = 8;
  std::array<float, carriles> pico{};
  std::array<float, carriles> suma{};
  long i = 0;
  for (; i + carriles <= n; i += carriles) {
    for (long k = 0; k < carriles; ++k) {
      const float v = x[i + k];
      const float a = v < 0.0F ? -v : v;
      pico[static_cast<std::size_t>(k)] = a > pico[static_cast<std::size_t>(k)] ? a : pico[static_cast<std::size_t>(k)];
      suma[static_cast<std::size_t>(k)] += v * v;
    }
  }
  // Takes the samples left when n is not a multiple of eight; 480 leaves none.
  for (; i < n; ++i) {
    const float a = x[i] < 0.0F ? -x[i] : x[i];
    pico[0] = a > pico[0] ? a : pico[0];
    suma[0] += x[i] * x[i];
  }
  float p = 0.0F;
  double total = 0.0;
  for (std::size_t k = 0; k < carriles; ++k) {
    p = pico[k] > p ? pico[k] : p;
    total += static_cast<double>(suma[k]);
  }
  // Divides by n unchecked, so callers must pass at least one sample, as actualizar ensures.
  return {p, total / static_cast<double>(n)};
}

ZonaMedidorAudio LimitesZonaMedidorAudio::de(float db) noexcept {
  // Red is tested first because a level above its limit normally passes the yellow one too.
  if (db >= limiteRojo.load(std::memory_order_relaxed)) return ZonaMedidorAudio::rojo;
  if (db >= limiteAmarillo.load(std::memory_order_relaxed)) return ZonaMedidorAudio::amarillo;
  return ZonaMedidorAudio::verde;
}

std::array<ZonaMedidorAudio, 2> LecturaMedidorAudio::zonas() const noexcept {
  return {LimitesZonaMedidorAudio::de(picoMostradoDB[0]), LimitesZonaMedidorAudio::de(picoMostradoDB[1])};
}

void MedidorNivelAudio::actualizar(const float* l, const float* r, long n, double tiempo) noexcept {
  if (n <= 0) return;
  // The reductions run before the lock so a reader on the main thread never
  // waits for a whole quantum of arithmetic.
  actualizar({reducir(l, n), reducir(r, n)}, n, tiempo);
}

void MedidorNivelAudio::actualizar(const std::array<Reduccion, 2>& lados, long n, double tiempo) noexcept {
  if (n <= 0) return;
  const double dt = static_cast<double>(n) / frecuenciaAudio;
  const double integracion = integracionRMS.load(std::memory_order_relaxed);
  // Compared bitwise so a NaN setting still recomputes as it always did.
  if (n != nAlfa_ || std::memcmp(&integracion, &integracionAlfa_, sizeof integracion) != 0) {
    nAlfa_ = n;
    integracionAlfa_ = integracion;
    // For 480 samples and 0.3 s, dt is 0.01 s and the factor is 1 − e^(−1/30), about 0.033. nAlfa_
    // starts at 0 and n is positive here, so the first update computes it.
    alfa_ = 1.0 - std::exp(-dt / integracion);
  }
  const double alfa = alfa_;
  // At 11.76 dB per second a 480-sample quantum lowers the shown peak by 0.1176 dB.
  const float caida = caidaDBPorSegundo.load(std::memory_order_relaxed) * static_cast<float>(dt);
  const double retencion = retencionSegundos.load(std::memory_order_relaxed);
  std::lock_guard guardia(cerrojo_);
  for (std::size_t s = 0; s < 2; ++s) {
    const float pico = linealADbComposicion(lados[s].pico);
    l_.picoDB[s] = pico;

    cuadradoMedio_[s] += (lados[s].cuadradoMedio - cuadradoMedio_[s]) * alfa;

    float caido = l_.picoMostradoDB[s] - caida;
    if (!std::isfinite(caido)) caido = LecturaMedidorAudio::menosInfinito;
    float mostrado = std::fmax(pico, caido);
    // Snaps to silence below −100 dB; otherwise the fall would go on lowering a finite value
    // through a long silence.
    if (mostrado < -100.0F) mostrado = LecturaMedidorAudio::menosInfinito;
    l_.picoMostradoDB[s] = mostrado;

    // An equal peak also renews the hold time. On expiry the hold drops to this quantum's peak,
    // not to the loudest one since.
    if (l_.retencionPicoDB[s] <= pico || tiempo - instanteRetencion_[s] > retencion) {
      l_.retencionPicoDB[s] = pico;
      instanteRetencion_[s] = tiempo;
    }
  }
  l_.tiempo = tiempo;
}

LecturaMedidorAudio MedidorNivelAudio::leer() const {
  std::lock_guard guardia(cerrojo_);
  LecturaMedidorAudio lectura = l_;
  // The floor of 1e-20 is −200 dB; anything at or below it, zero included, reads as silence
  // without reaching the logarithm.
  for (std::size_t s = 0; s < 2; ++s)
    lectura.rmsDB[s] = cuadradoMedio_[s] > 1e-20 ? static_cast<float>(10.0 * std::log10(cuadradoMedio_[s]))
                                                 : LecturaMedidorAudio::menosInfinito;
  return lectura;
}

void MedidorNivelAudio::reiniciar() {
  std::lock_guard guardia(cerrojo_);
  // The hold instants can stay: the held peak is now −infinity, so the next update replaces both
  // it and its instant.
  l_ = LecturaMedidorAudio{};
  cuadradoMedio_ = {0.0, 0.0};
}

}  // namespace travia

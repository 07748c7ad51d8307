/*
 * Keeps running totals as blocks arrive and derives level, rate, gaps and clock drift from them
 * only when asked. Each block is compared with the end of the previous one and with the clock
 * reading on arrival, so nothing but totals and the first and latest readings is stored. The
 * public readers take the lock and then use the `SinCerrojo` helpers, which expect it to be held
 * already.
 */
#include "audio/capture/MedidorAudioCaptura.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "audio/DecibelesAudio.h"
#include "foundation/Reloj.h"

namespace travia {

MedidorAudioCaptura::MedidorAudioCaptura(FuenteTiempo reloj)
    : reloj_(reloj ? std::move(reloj) : FuenteTiempo([] { return Reloj::ahora(); })) {}

void MedidorAudioCaptura::registrar(const BloqueAudio& bloque) {
  const double ahora = reloj_();
  std::lock_guard guardia(cerrojo_);
  const double adelanto = bloque.tiempo - ahora;
  if (!primerTiempo_) {
    primerTiempo_ = bloque.tiempo;
    primerReloj_ = ahora;
    primerAdelanto_ = adelanto;
  } else {
    // The absolute value makes an overlap count like a gap. The first block has no predecessor and
    // is left out.
    maxHueco_ = std::max(maxHueco_, std::abs(bloque.tiempo - ultimoFin_));
  }
  const auto n = std::min(bloque.l.size(), bloque.r.size());
  ++bloques_;
  muestras_ += static_cast<std::int64_t>(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double l = bloque.l[i];
    const double r = bloque.r[i];
    // Averages both sides, so the sum is divided later by frames, not by twice as many samples.
    sumaCuadrados_ += (l * l + r * r) * 0.5;
    // `pico_` comes first because a comparison with NaN is false, so a NaN sample leaves the peak
    // as it was.
    pico_ = std::max({pico_, std::abs(bloque.l[i]), std::abs(bloque.r[i])});
  }
  ultimoFin_ = bloque.tiempo + static_cast<double>(n) / frecuenciaAudio;
  ultimoReloj_ = ahora;
  ultimoAdelanto_ = adelanto;
  adelantoMax_ = std::max(adelantoMax_, adelanto);
  adelantoMin_ = std::min(adelantoMin_, adelanto);
}

double MedidorAudioCaptura::rmsDBSinCerrojo() const {
  if (muestras_ == 0) return -200;
  // The floor of 1e-9 makes digital silence read -180 dB and keeps zero out of the logarithm.
  const double db =
      20 * std::log10(std::max(std::sqrt(sumaCuadrados_ / static_cast<double>(muestras_)), 1e-9));
  // A NaN sample poisons the sum; the line then reads as silence, not "nan".
  return std::isnan(db) ? -200 : db;
}

double MedidorAudioCaptura::muestrasPorSegundoSinCerrojo() const {
  const double lapso = ultimoReloj_ - primerReloj_;
  if (!(lapso > 0.5) || bloques_ <= 1) return 0;
  // The span between first and last arrival covers one block fewer than were counted, so an
  // average block is taken off: 50 blocks of 1024 give 50176 samples over 1.0453 s, which is
  // 48000.
  return static_cast<double>(muestras_ - muestras_ / bloques_) / lapso;
}

double MedidorAudioCaptura::rmsDB() const {
  std::lock_guard guardia(cerrojo_);
  return rmsDBSinCerrojo();
}

double MedidorAudioCaptura::muestrasPorSegundo() const {
  std::lock_guard guardia(cerrojo_);
  return muestrasPorSegundoSinCerrojo();
}

std::string MedidorAudioCaptura::resumen() const {
  // The lock is not recursive, so calling `rmsDB()` or `muestrasPorSegundo()` from here would lock
  // it twice.
  std::lock_guard guardia(cerrojo_);
  if (!primerTiempo_ || muestras_ == 0) return "sin audio";
  const double lapso = ultimoReloj_ - primerReloj_;
  const double bloquesPorSegundo = lapso > 0 ? static_cast<double>(bloques_ - 1) / lapso : 0;
  return fmt::format(
      "{} bloques ({:.1f} bloques/s, {:.0f} muestras/bloque) · RMS {:.1f} dBFS, pico {:.3f} · {:.0f} muestras/s · "
      "hueco máx entre bloques {:.2f} ms · deriva tiempo-de-bloque vs reloj {:.2f} ms en {:.1f} s · "
      "tiempo del bloque − reloj al llegar [{:.0f} … {:.0f}] ms",
      bloques_, bloquesPorSegundo, static_cast<double>(muestras_) / static_cast<double>(bloques_), rmsDBSinCerrojo(),
      pico_, muestrasPorSegundoSinCerrojo(), maxHueco_ * 1000, (ultimoAdelanto_ - primerAdelanto_) * 1000, lapso,
      adelantoMin_ * 1000, adelantoMax_ * 1000);
}

std::int64_t MedidorAudioCaptura::bloques() const {
  std::lock_guard guardia(cerrojo_);
  return bloques_;
}

std::int64_t MedidorAudioCaptura::muestras() const {
  std::lock_guard guardia(cerrojo_);
  return muestras_;
}

float MedidorAudioCaptura::pico() const {
  std::lock_guard guardia(cerrojo_);
  return pico_;
}

double MedidorAudioCaptura::maxHueco() const {
  std::lock_guard guardia(cerrojo_);
  return maxHueco_;
}

}  // namespace travia

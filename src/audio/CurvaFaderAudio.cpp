/*
 * Maps fader positions to decibels and back under three laws whose ends agree: position 1 is 0 dB
 * and position 0 is silence. dbDePosicion and posicionDeDB each branch on the law, and the two IEC
 * helpers share their breakpoints, so a segment changed in one must change in the other.
 */
#include "audio/CurvaFaderAudio.h"

#include <cmath>
#include <limits>

#include "audio/DecibelesAudio.h"

namespace travia {
namespace {

float dbIec(float p) noexcept {
  if (p >= 1.0F) return 0.0F;
  if (!(p > 0.0F)) return menosInfinitoDb;
  if (p >= 0.75F) return (p - 1.0F) * 4.0F * 9.0F;
  if (p >= 0.5F) return (p - 0.75F) * 4.0F * 11.0F - 9.0F;
  if (p >= 0.3F) return (p - 0.5F) / 0.2F * 10.0F - 20.0F;
  if (p >= 0.15F) return (p - 0.3F) / 0.15F * 10.0F - 30.0F;
  if (p >= 0.075F) return (p - 0.15F) / 0.075F * 10.0F - 40.0F;
  if (p >= 0.025F) return (p - 0.075F) / 0.05F * 10.0F - 50.0F;
  if (p >= 0.001F) return (p - 0.025F) / 0.025F * 90.0F - 60.0F;
  return menosInfinitoDb;
}

// Undoes dbIec segment by segment: −25 dB gives 5 / 10 × 0.2 + 0.3 = 0.4, and dbIec(0.4) is −25
// again.
float posicionIec(float d) noexcept {
  if (d >= -9.0F) return (d + 9.0F) / 9.0F * 0.25F + 0.75F;
  if (d >= -20.0F) return (d + 20.0F) / 11.0F * 0.25F + 0.5F;
  if (d >= -30.0F) return (d + 30.0F) / 10.0F * 0.2F + 0.3F;
  if (d >= -40.0F) return (d + 40.0F) / 10.0F * 0.15F + 0.15F;
  if (d >= -50.0F) return (d + 50.0F) / 10.0F * 0.075F + 0.075F;
  if (d >= -60.0F) return (d + 60.0F) / 10.0F * 0.05F + 0.025F;
  return (d + 150.0F) / 90.0F * 0.025F;
}

}  // namespace

float dbDePosicion(CurvaFaderAudio curva, float p) noexcept {
  switch (curva) {
    case CurvaFaderAudio::cubica: {
      const float cubo = p * p * p;
      if (!(p > 0.0F) || !(cubo > 0.0F)) return menosInfinitoDb;
      return 20.0F * std::log10(cubo);
    }
    case CurvaFaderAudio::iec:
      return dbIec(p);
    case CurvaFaderAudio::logaritmica:
      if (p >= 1.0F) return 0.0F;
      if (!(p > 0.0F)) return menosInfinitoDb;
      // At p = 1 the power is 1/17 and 102 / 17 = 6, so the curve meets 0 dB; just above p = 0 it
      // nears −96 dB.
      return 6.0F - 102.0F * std::pow(17.0F, -p);
  }
  return menosInfinitoDb;
}

float posicionDeDB(CurvaFaderAudio curva, float d) noexcept {
  if (d >= 0.0F) return 1.0F;
  // NaN fails both comparisons, so it is isfinite that sends it to 0.
  if (d <= -100.0F || !std::isfinite(d)) return 0.0F;
  switch (curva) {
    case CurvaFaderAudio::cubica:
      return std::cbrt(dbALinealComposicion(d));
    case CurvaFaderAudio::iec:
      return posicionIec(d);
    case CurvaFaderAudio::logaritmica:
      return std::log((6.0F - d) / 102.0F) / -2.8332133F;
  }
  return 0.0F;
}

}  // namespace travia

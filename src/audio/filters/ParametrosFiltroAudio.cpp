/*
 * Bounds raw setting values and turns times into smoothing factors.
 */
#include "audio/filters/ParametrosFiltroAudio.h"

#include <algorithm>
#include <cmath>

#include "audio/DecibelesAudio.h"

namespace travia {

double acotarAjuste(double valor, double porDefecto, double minimo, double maximo) noexcept {
  // Must come before the clamp, which would let NaN through.
  if (std::isnan(valor)) valor = porDefecto;
  return std::clamp(valor, minimo, maximo);
}

float coeficienteSuavizado(double ms) noexcept {
  // Written negated so that NaN also gives 0.
  if (!(ms > 0.0)) return 0.0F;
  return static_cast<float>(std::exp(-1.0 / (ms * frecuenciaAudio / 1000.0)));
}

}  // namespace travia

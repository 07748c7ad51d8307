#include "audio/DecibelesAudio.h"

#include <cmath>
#include <limits>

namespace travia {

float dbALinealComposicion(float db) noexcept {
  // NaN fails the comparison on purpose: it propagates and the callers that
  // take untrusted gains sanitise it before this point.
  if (db <= -200.0F) return 0.0F;
  return std::pow(10.0F, db / 20.0F);
}

float linealADbComposicion(float lineal) noexcept {
  if (!(lineal > 0.0F)) return -std::numeric_limits<float>::infinity();
  return 20.0F * std::log10(lineal);
}

}  // namespace travia

/*
 * Converts between a packed 0xAARRGGBB integer and four components, `desde` undoing what
 * `componentes` does.
 */
#include "foundation/ColorCaptura.h"

#include <cmath>

namespace travia {

ComponentesColor ColorCaptura::componentes(std::uint32_t argb) {
  auto byte = [argb](int desplazamiento) { return static_cast<double>((argb >> desplazamiento) & 0xFFu) / 255.0; };
  return {.r = byte(16), .g = byte(8), .b = byte(0), .a = byte(24)};
}

namespace {
std::uint32_t aByte(double componente) {
  const double v = std::round(componente * 255.0);
  // Must precede the cast: NaN fails both comparisons below, and converting it to an integer is
  // undefined.
  if (std::isnan(v)) return 255;
  if (v < 0) return 0;
  if (v >= 255) return 255;
  return static_cast<std::uint32_t>(v);
}
}  // namespace

std::uint32_t ColorCaptura::desde(double r, double g, double b, double a) {
  return (aByte(a) << 24) | (aByte(r) << 16) | (aByte(g) << 8) | aByte(b);
}

}  // namespace travia

#pragma once

#include <cstdint>

namespace travia {

// Colour components in 0…1, straight (not premultiplied) alpha.
struct ComponentesColor {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 0;
  friend bool operator==(const ComponentesColor&, const ComponentesColor&) = default;
};

// Conversions of the settings colour form 0xAARRGGBB. The drawing engine builds
// its own colour objects from `componentes`.
// Thread: any thread (pure functions).
struct ColorCaptura {
  ColorCaptura() = delete;

  static ComponentesColor componentes(std::uint32_t argb);
  // Each component ×255, rounded half away from zero and clamped; NaN becomes
  // 255 and negative infinity 0.
  static std::uint32_t desde(double r, double g, double b, double a = 1);
};

}  // namespace travia

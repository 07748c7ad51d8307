#pragma once

namespace travia {

// A point in pixels; canvas positions run x to the right and y downward from the top-left corner.
struct Punto {
  double x = 0.0;
  double y = 0.0;

  bool operator==(const Punto&) const = default;
};

}  // namespace travia

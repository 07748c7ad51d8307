#pragma once

namespace travia {

// A size in pixels (or points); (0, 0) means not known yet.
struct Tamano {
  double ancho = 0.0;
  double alto = 0.0;

  bool operator==(const Tamano&) const = default;
};

}  // namespace travia

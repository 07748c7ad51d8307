#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/Enumeracion.h"

namespace travia {

// The two canvases, in the order every loop over them follows. The raw
// value keys the per-canvas dictionaries of the saved documents.
enum class Orientacion { horizontal, vertical };

template <>
struct TablaEnumeracion<Orientacion> {
  static constexpr std::string_view nombre = "Orientacion";
  static constexpr std::array casos{
      std::pair{Orientacion::horizontal, std::string_view{"Horizontal"}},
      std::pair{Orientacion::vertical, std::string_view{"Vertical"}},
  };
};

// The canvas's display name, translated each time in the current language.
// Thread: any thread.
std::string nombreLienzo(Orientacion orientacion);

}  // namespace travia

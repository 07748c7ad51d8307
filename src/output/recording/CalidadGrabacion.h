#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "foundation/Enumeracion.h"
#include "foundation/FormatoVideo.h"
#include "output/encoding/AjustesCodificadorVideo.h"

namespace travia {

// Quality presets of a recording encoded on its own; the raw values are
// stored and shown.
enum class CalidadGrabacion { igualTransmision, alta, indistinguible };

template <>
struct TablaEnumeracion<CalidadGrabacion> {
  static constexpr std::string_view nombre = "CalidadGrabacion";
  static constexpr std::array casos{
      std::pair{CalidadGrabacion::igualTransmision, std::string_view{"Igual que la transmisión"}},
      std::pair{CalidadGrabacion::alta, std::string_view{"Alta calidad, tamaño de archivo medio"}},
      std::pair{CalidadGrabacion::indistinguible, std::string_view{"Calidad indistinguible, tamaño de archivo grande"}},
  };
};

// Constant-quality encoder settings for the canvas format (quality 70 or 85,
// B-frames, quality before speed); none for igualTransmision, which has no
// settings of its own.
std::optional<AjustesCodificadorVideo> ajustesVideo(CalidadGrabacion calidad, const FormatoVideo& formato);

}  // namespace travia

#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "foundation/DescripcionAjusteCaptura.h"

namespace travia {

class FiltroVideoComposicion;

// Schema pieces the filters and transitions share.
// Thread: any thread (each built once).
namespace PropiedadesComunesComposicion {
const std::vector<std::string>& extensionesImagen();
const std::vector<std::string>& extensionesVideo();
// Opacity, contrast, brightness and gamma rows of the two colour keys.
const std::vector<DescripcionAjusteCaptura>& ajusteColorClave();
// (value, label) of the direction settings of the swipe and the slide.
const std::vector<std::pair<std::string, std::string>>& direcciones();
}  // namespace PropiedadesComunesComposicion

// (contrast factor, brightness offset, gamma exponent) of a colour key.
std::array<double, 3> ajusteColorClaveComposicion(const FiltroVideoComposicion& filtro);

}  // namespace travia

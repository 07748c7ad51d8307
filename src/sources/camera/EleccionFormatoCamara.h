#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Tamano.h"
#include "platform/camera/DispositivosCamara.h"

namespace travia {

// One row of the camera preset table: a fixed size ("1920x1080") or a
// quality ("alta", "media", "baja"). `nombre` is shown as written.
struct PreajusteCamara {
  std::string id;
  std::string nombre;
  int ancho = 0;  // 0 for the quality rows
  int alto = 0;

  friend bool operator==(const PreajusteCamara&, const PreajusteCamara&) = default;
};

// How a camera's format is picked from its settings.
// Thread: any thread; no state.
namespace EleccionFormatoCamara {

// The nine rows, sizes from the largest, then "alta", "media", "baja".
const std::vector<PreajusteCamara>& preajustesSesion();

// Whether the device can honour the preset: a size row when some format has
// exactly that size, a quality row when it has any format.
bool admite(const plataforma::DispositivoCamara& dispositivo, const PreajusteCamara& preajuste);

// The format of an exact request: among the formats of the wanted size (any
// size when none is wanted), in the device's order, those with a rate range
// holding `fps` (0.01 of slack at both ends); the first NV12 one, else the
// first. The frame duration is the range's own shortest when `fps` is within
// 0.02 of its top, else 1000 / round(fps × 1000) s. Nothing when no format fits.
std::optional<plataforma::PeticionCamara> elegirFormato(const plataforma::DispositivoCamara& dispositivo,
                                                        std::optional<Tamano> tamano, double fps);

// The format a preset stands for. A size row takes that size, "alta" the
// largest size offering 30 fps (else the largest), "media" and "baja" the
// size nearest in pixels to 640×480 and 320×240; at that size the highest
// rate up to 30 (else the lowest), then as elegirFormato. An id that is no
// row counts as "alta". Nothing when the device offers no format, or no
// format of the row's size.
std::optional<plataforma::PeticionCamara> formatoDePreajuste(const plataforma::DispositivoCamara& dispositivo,
                                                             std::string_view id);

}  // namespace EleccionFormatoCamara

}  // namespace travia

#pragma once

#include <expected>
#include <optional>
#include <string>

#include "platform/image/Imagen.h"

namespace travia::plataforma {

// Writes the picture cropped to `rect` (or to its own extent) as an 8-bit
// RGBA PNG with straight alpha, tagged sRGB. The error text says what failed
// (an unbounded or empty picture, a file that cannot be written).
// Thread: any thread.
std::expected<void, std::string> guardarPNG(const Imagen& imagen, const std::string& ruta,
                                            const std::optional<Rect>& rect = std::nullopt);

}  // namespace travia::plataforma

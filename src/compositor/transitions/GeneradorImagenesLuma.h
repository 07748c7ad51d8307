#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/image/Imagen.h"

namespace travia {

// The grey-scale patterns of the luma wipe: 28 built in, computed from closed
// formulas on first use, or a PNG/JPEG file named by its path. Every pattern
// is kept for the life of the process, so a render thread pays for one only
// once.
// Thread: any thread; imagen() serialises on one lock.
namespace GeneradorImagenesLuma {

inline constexpr int ancho = 960;
inline constexpr int alto = 540;

// (id, label) of the built-in patterns, in the order the interface lists them.
const std::vector<std::pair<std::string, std::string>>& tipos();

// The pattern's value at normalised (x, y), y growing down the rows; an id
// outside the table gives x.
double valor(std::string_view id, double x, double y);

// The 960 × 540 bytes of a built-in pattern, row 0 first; empty for an id
// outside the table.
std::vector<std::uint8_t> generar(std::string_view id);

// The pattern for a `luma_image` text: a built-in id, or a path whose suffix
// is exactly ".png" or ".jpg". None when neither loads; a failure is not
// remembered, so the next call tries again.
std::optional<plataforma::Imagen> imagen(const std::string& valor);

}  // namespace GeneradorImagenesLuma

}  // namespace travia

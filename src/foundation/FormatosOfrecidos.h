#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "foundation/Orientacion.h"

namespace travia {

// What the settings window offers, in the order it lists them: the sizes of
// each canvas and the frame rates of both. A profile read from a file is held
// below the largest of them.
// Thread: any thread (constants).
using TamanoFormato = std::pair<std::int64_t, std::int64_t>;
std::span<const TamanoFormato> tamanosOfrecidos(Orientacion o);
std::span<const std::int64_t> fpsOfrecidos();

}  // namespace travia

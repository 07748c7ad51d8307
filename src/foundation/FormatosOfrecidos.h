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

// A number field of the settings window: its ends and its step.
struct RangoOfrecido {
  double minimo;
  double maximo;
  double paso;
};
// The stream encoder's settings the window offers: the video bitrate in kbps,
// the audio bitrates it lists, the key-frame interval in seconds. A profile
// read from a file is held within them.
inline constexpr RangoOfrecido bitrateVideoOfrecido{500, 51000, 250};
std::span<const std::int64_t> bitratesAudioOfrecidos();
inline constexpr RangoOfrecido intervaloClaveOfrecido{1, 10, 1};

}  // namespace travia

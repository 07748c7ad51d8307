/*
 * Holds the fixed lists of sizes, frame rates and audio bitrates on offer, and hands them out as
 * read-only views.
 */
#include "foundation/FormatosOfrecidos.h"

#include <array>

namespace travia {

namespace {

constexpr std::array<TamanoFormato, 4> kHorizontales{{{1920, 1080}, {1280, 720}, {2560, 1440}, {3840, 2160}}};
constexpr std::array<TamanoFormato, 3> kVerticales{{{1080, 1920}, {720, 1280}, {1440, 2560}}};
constexpr std::array<std::int64_t, 6> kFps{24, 25, 30, 48, 50, 60};
constexpr std::array<std::int64_t, 6> kBitratesAudio{96, 128, 160, 192, 256, 320};

}  // namespace

// The spans point into constants with static storage, so they stay valid for the whole run and
// callers need no copy.
std::span<const TamanoFormato> tamanosOfrecidos(Orientacion o) {
  if (o == Orientacion::vertical) return kVerticales;
  return kHorizontales;
}

std::span<const std::int64_t> fpsOfrecidos() { return kFps; }

std::span<const std::int64_t> bitratesAudioOfrecidos() { return kBitratesAudio; }

}  // namespace travia

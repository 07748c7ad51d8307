#pragma once

#include <limits>

namespace travia {

// The one sample rate of every block, ring, meter and filter. Never written, so
// it is a constant rather than a shared mutable value read without a lock.
inline constexpr double frecuenciaAudio = 48000.0;

// The level of silence, where a fader, a channel volume or a meter bottoms out.
inline constexpr float menosInfinitoDb = -std::numeric_limits<float>::infinity();

// 0 for −200 dB and below, so a fader at its bottom really is silent.
// Thread: any thread.
float dbALinealComposicion(float db) noexcept;

// −infinity for 0 and for negative input.
// Thread: any thread.
float linealADbComposicion(float lineal) noexcept;

}  // namespace travia

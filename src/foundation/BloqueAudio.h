#pragma once

#include <cstdint>
#include <vector>

namespace travia {

// A run of stereo samples at 48 kHz, non-interleaved, full scale ±1, stamped
// with the media-clock time (Reloj) of its first frame.
// Thread: plain value, copied freely.
struct BloqueAudio {
  std::vector<float> l;
  std::vector<float> r;
  double tiempo = 0;

  std::int64_t muestras() const { return static_cast<std::int64_t>(l.size()); }

  friend bool operator==(const BloqueAudio&, const BloqueAudio&) = default;
};

}  // namespace travia

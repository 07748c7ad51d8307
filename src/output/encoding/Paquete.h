#pragma once

#include <cstdint>
#include <vector>

namespace travia {

// One encoded access unit. Times are seconds from the origin of the encoding
// session that produced it (the media-clock reading taken when the session was
// built): no video packet lies before the origin, and no audio packet that ends
// at or before it is handed over.
// Video data: the NAL units of one access unit, each preceded by its length as
// a 4-byte big-endian integer (the length size the avcC record declares); no
// start codes. Audio data: one raw AAC-LC access unit of 1024 samples per
// channel, without ADTS header; dts == pts and clave is always true.
// Thread: plain value, any thread.
struct Paquete {
  enum class Tipo { video, audio };

  Tipo tipo = Tipo::video;
  std::vector<std::uint8_t> datos;
  double pts = 0;
  double dts = 0;
  bool clave = false;

  bool operator==(const Paquete&) const = default;
};

}  // namespace travia

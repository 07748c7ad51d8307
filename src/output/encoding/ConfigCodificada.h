#pragma once

#include <cstdint>
#include <vector>

namespace travia {

// What an output needs to know about the video stream before its first video
// packet. The numbers are the encoder's settings when the record was made; a
// later live bitrate change does not produce a new record.
// Thread: plain value, any thread.
struct ConfigVideoCodificada {
  int ancho = 0;
  int alto = 0;
  int fps = 0;
  int bitrateKbps = 0;
  // AVC decoder configuration record with a 4-byte NAL length size.
  std::vector<std::uint8_t> avcC;

  bool operator==(const ConfigVideoCodificada&) const = default;
};

// What an output needs to know about the audio stream; it never changes during
// a session. bitrateKbps is the rate the AAC encoder actually accepted.
// Thread: plain value, any thread.
struct ConfigAudioCodificada {
  int frecuencia = 48000;
  int canales = 2;
  int bitrateKbps = 160;
  // The 2-byte MPEG-4 AudioSpecificConfig of the stream.
  std::vector<std::uint8_t> asc;

  bool operator==(const ConfigAudioCodificada&) const = default;
};

}  // namespace travia

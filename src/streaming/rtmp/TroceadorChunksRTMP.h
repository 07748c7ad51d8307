#pragma once

#include <cstdint>

#include "streaming/rtmp/MensajeRTMP.h"

namespace travia {

// Cuts outgoing messages into chunks. Always writes a full header for the first
// chunk and format 3 for the rest, so it needs no memory of earlier messages.
// Thread: plain value.
struct TroceadorChunksRTMP {
  int tamanoChunk = 128;

  Bytes trocear(const MensajeRTMP& m, std::uint8_t canal) const;
  // Appends to an existing buffer so a batch of messages is built without copies.
  void trocearEn(const MensajeRTMP& m, std::uint8_t canal, Bytes& salida) const;
};

}  // namespace travia

/*
 * Appends fixed-width integers to the end of a byte buffer, big-endian except for one
 * little-endian 32-bit variant; the 32-bit and 64-bit big-endian writes are composed from narrower
 * ones.
 */
#include "streaming/rtmp/MensajeRTMP.h"

namespace travia {

void rtmpAgregarBE16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

// Bits 24 to 31 of v are dropped, so 0x01000000 comes out as three zero bytes.
void rtmpAgregarBE24(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 16));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

void rtmpAgregarBE32(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 24));
  rtmpAgregarBE24(b, v);
}

void rtmpAgregarBE64(Bytes& b, std::uint64_t v) {
  rtmpAgregarBE32(b, static_cast<std::uint32_t>(v >> 32));
  rtmpAgregarBE32(b, static_cast<std::uint32_t>(v));
}

void rtmpAgregarLE32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace travia

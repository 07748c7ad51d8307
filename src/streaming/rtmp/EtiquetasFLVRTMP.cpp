/*
 * Builds FLV tag bodies by putting a short header before the encoded data: five bytes for video,
 * two for audio.
 */
#include "streaming/rtmp/EtiquetasFLVRTMP.h"

#include "platform/bytes/OrdenBytes.h"

namespace travia::EtiquetasFLVRTMP {

Bytes video(bool clave, std::uint8_t tipoPaquete, std::int32_t composicionMs, std::span<const std::uint8_t> datos) {
  Bytes r;
  r.reserve(datos.size() + 5);
  r.push_back(clave ? 0x17 : 0x27);
  r.push_back(tipoPaquete);
  // Only the low 24 bits are written, in two's complement: -40 becomes FF FF D8.
  plataforma::agregarBE24(r, static_cast<std::uint32_t>(composicionMs));
  r.insert(r.end(), datos.begin(), datos.end());
  return r;
}

Bytes audio(std::uint8_t tipoPaquete, std::span<const std::uint8_t> datos, bool estereo) {
  Bytes r;
  r.reserve(datos.size() + 2);
  r.push_back(estereo ? 0xAF : 0xAE);
  r.push_back(tipoPaquete);
  r.insert(r.end(), datos.begin(), datos.end());
  return r;
}

}  // namespace travia::EtiquetasFLVRTMP

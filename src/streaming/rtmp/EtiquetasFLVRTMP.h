#pragma once

#include <cstdint>
#include <span>

#include "streaming/rtmp/MensajeRTMP.h"

namespace travia {

// FLV tag bodies for H.264 video and AAC audio RTMP messages. Thread: any.
namespace EtiquetasFLVRTMP {
Bytes video(bool clave, std::uint8_t tipoPaquete, std::int32_t composicionMs, std::span<const std::uint8_t> datos);
Bytes audio(std::uint8_t tipoPaquete, std::span<const std::uint8_t> datos, bool estereo = true);
}  // namespace EtiquetasFLVRTMP

}  // namespace travia

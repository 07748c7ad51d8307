#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace travia {

// How captured samples are laid out in memory.
// Thread: plain value.
struct FormatoPCM {
  bool lineal = true;           // linear PCM; anything else (A-law, µ-law) is refused
  double frecuencia = 0;        // Hz
  int canales = 0;
  int bitsPorCanal = 0;
  int bytesPorMarco = 0;        // per channel when noIntercalado
  bool flotante = false;
  bool bigEndian = false;
  bool alineadoAlto = false;    // a narrower sample sits in the high bits of its container
  bool noIntercalado = false;   // one buffer per channel

  // The sound server's sample format names: u8, s16le/be, s24le/be,
  // s24-32le/be (24 bits in the low three bytes of four), s32le/be,
  // float32le/be, interleaved. Nothing for other names.
  static std::optional<FormatoPCM> desdeNombre(std::string_view nombre, double frecuencia, int canales);

  friend bool operator==(const FormatoPCM&, const FormatoPCM&) = default;
};

// One buffer of a buffer list: interleaved frames of `canales` channels (0
// counts as 1), or one channel of non-interleaved data.
struct BufferPCM {
  const void* datos = nullptr;
  std::size_t bytes = 0;
  int canales = 1;
};

}  // namespace travia

/*
 * Looks a sample format name up in a fixed table and fills in a matching description for
 * interleaved linear PCM.
 */
#include "audio/capture/FormatoPCM.h"

#include <array>

namespace travia {

std::optional<FormatoPCM> FormatoPCM::desdeNombre(std::string_view nombre, double frecuencia, int canales) {
  struct Fila {
    std::string_view nombre;
    int bits;
    int bytes;
    bool flotante;
    bool bigEndian;
  };
  static constexpr std::array filas{
      Fila{"u8", 8, 1, false, false},          Fila{"s16le", 16, 2, false, false},
      Fila{"s16be", 16, 2, false, true},       Fila{"s24le", 24, 3, false, false},
      Fila{"s24be", 24, 3, false, true},       Fila{"s24-32le", 24, 4, false, false},
      Fila{"s24-32be", 24, 4, false, true},    Fila{"s32le", 32, 4, false, false},
      Fila{"s32be", 32, 4, false, true},       Fila{"float32le", 32, 4, true, false},
      Fila{"float32be", 32, 4, true, true},
  };
  for (const auto& f : filas) {
    // The match is exact and case-sensitive. The rate and channel count are stored as given,
    // unchecked.
    if (f.nombre != nombre) continue;
    FormatoPCM formato;
    formato.frecuencia = frecuencia;
    formato.canales = canales;
    formato.bitsPorCanal = f.bits;
    // Uses the container size, not the bit depth: stereo "s24-32le" gives 8 bytes. A caller that
    // switches to one buffer per channel must reduce it to one channel's share.
    formato.bytesPorMarco = f.bytes * canales;
    formato.flotante = f.flotante;
    formato.bigEndian = f.bigEndian;
    return formato;
  }
  return std::nullopt;
}

}  // namespace travia

/*
 * Defines the encoding and recording choices and pairs each enumerator with its text. The tables
 * specialise TablaEnumeracion, so the enum type alone selects the right one at compile time.
 * AjustesSalida holds a value of each enum, and the profile's JSON conversions read and write
 * them.
 */
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "foundation/Enumeracion.h"

namespace travia {

// The saved output choices. Their raw texts are both stored data and the labels the settings window shows
// (through T), so they are written in full and read back by exact match.

enum class ControlTasaVivo { cbr, vbr, crf };

template <>
struct TablaEnumeracion<ControlTasaVivo> {
  static constexpr std::string_view nombre = "ControlTasaVivo";
  // The array's length is deduced from the pairs, so a forgotten enumerator brings no compile
  // error; the explicit string_view gives the pairs the single type that deduction needs.
  static constexpr std::array casos{
      std::pair{ControlTasaVivo::cbr, std::string_view{"CBR"}},
      std::pair{ControlTasaVivo::vbr, std::string_view{"VBR"}},
      std::pair{ControlTasaVivo::crf, std::string_view{"Calidad constante"}},
  };
};

enum class PerfilVideoVivo { main, high };

template <>
struct TablaEnumeracion<PerfilVideoVivo> {
  static constexpr std::string_view nombre = "PerfilVideoVivo";
  static constexpr std::array casos{
      std::pair{PerfilVideoVivo::main, std::string_view{"main"}},
      std::pair{PerfilVideoVivo::high, std::string_view{"high"}},
  };
};

enum class FormatoGrabacionVivo { mp4Fragmentado, mp4, mov };

template <>
struct TablaEnumeracion<FormatoGrabacionVivo> {
  static constexpr std::string_view nombre = "FormatoGrabacionVivo";
  // Two choices share the .mp4 ending, so the extension alone cannot tell them apart.
  static constexpr std::array casos{
      std::pair{FormatoGrabacionVivo::mp4Fragmentado, std::string_view{"MP4 fragmentado (.mp4)"}},
      std::pair{FormatoGrabacionVivo::mp4, std::string_view{"MP4 (.mp4)"}},
      std::pair{FormatoGrabacionVivo::mov, std::string_view{"QuickTime (.mov)"}},
  };
};

enum class CalidadGrabacionVivo { igualQueTransmision, alta, indistinguible };

// Changing even a comma in these texts makes profiles saved with the old one fail to decode, and
// Perfil::cargar then returns the defaults.
template <>
struct TablaEnumeracion<CalidadGrabacionVivo> {
  static constexpr std::string_view nombre = "CalidadGrabacionVivo";
  static constexpr std::array casos{
      std::pair{CalidadGrabacionVivo::igualQueTransmision, std::string_view{"Igual que la transmisión"}},
      std::pair{CalidadGrabacionVivo::alta, std::string_view{"Alta calidad, tamaño de archivo medio"}},
      std::pair{CalidadGrabacionVivo::indistinguible, std::string_view{"Calidad indistinguible, tamaño grande"}},
  };
};

}  // namespace travia

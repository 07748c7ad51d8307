#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "foundation/Enumeracion.h"

namespace travia {

// Law between a fader position (0 … 1) and decibels. The raw texts are saved
// and shown as they stand.
enum class CurvaFaderAudio { cubica, iec, logaritmica };

template <>
struct TablaEnumeracion<CurvaFaderAudio> {
  static constexpr std::string_view nombre = "CurvaFaderAudio";
  static constexpr std::array casos{
      std::pair{CurvaFaderAudio::cubica, std::string_view{"Cúbica"}},
      std::pair{CurvaFaderAudio::iec, std::string_view{"IEC 60-268-18"}},
      std::pair{CurvaFaderAudio::logaritmica, std::string_view{"Logarítmica"}},
  };
};

// Thread: any thread (pure functions).
float dbDePosicion(CurvaFaderAudio curva, float posicion) noexcept;
float posicionDeDB(CurvaFaderAudio curva, float db) noexcept;

// Where the operator listens to a channel: program only, monitor only, or both.
enum class ModoMonitoreoAudio { apagado, soloMonitor, monitorYSalida };

template <>
struct TablaEnumeracion<ModoMonitoreoAudio> {
  static constexpr std::string_view nombre = "ModoMonitoreoAudio";
  static constexpr std::array casos{
      std::pair{ModoMonitoreoAudio::apagado, std::string_view{"Monitoreo apagado"}},
      std::pair{ModoMonitoreoAudio::soloMonitor, std::string_view{"Solo monitoreo (salida silenciada)"}},
      std::pair{ModoMonitoreoAudio::monitorYSalida, std::string_view{"Monitoreo y salida"}},
  };
};

}  // namespace travia

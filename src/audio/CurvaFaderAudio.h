#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace travia {

// Law between a fader position (0 … 1) and decibels. The raw texts are saved
// and shown as they stand.
enum class CurvaFaderAudio { cubica, iec, logaritmica };

std::span<const CurvaFaderAudio> todasCurvasFaderAudio() noexcept;
std::string_view textoCurvaFaderAudio(CurvaFaderAudio curva) noexcept;
std::optional<CurvaFaderAudio> curvaFaderAudioDesdeTexto(std::string_view texto) noexcept;

// Thread: any thread (pure functions).
float dbDePosicion(CurvaFaderAudio curva, float posicion) noexcept;
float posicionDeDB(CurvaFaderAudio curva, float db) noexcept;

// Where the operator listens to a channel: program only, monitor only, or both.
enum class ModoMonitoreoAudio { apagado, soloMonitor, monitorYSalida };

std::span<const ModoMonitoreoAudio> todosModosMonitoreoAudio() noexcept;
std::string_view textoModoMonitoreoAudio(ModoMonitoreoAudio modo) noexcept;
std::optional<ModoMonitoreoAudio> modoMonitoreoAudioDesdeTexto(std::string_view texto) noexcept;

}  // namespace travia

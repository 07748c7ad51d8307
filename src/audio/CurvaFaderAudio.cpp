#include "audio/CurvaFaderAudio.h"

#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "audio/DecibelesAudio.h"

namespace travia {
namespace {

constexpr float menosInfinito = -std::numeric_limits<float>::infinity();

constexpr std::array<std::pair<CurvaFaderAudio, std::string_view>, 3> textosCurva{{
    {CurvaFaderAudio::cubica, "Cúbica"},
    {CurvaFaderAudio::iec, "IEC 60-268-18"},
    {CurvaFaderAudio::logaritmica, "Logarítmica"},
}};
constexpr std::array curvas{CurvaFaderAudio::cubica, CurvaFaderAudio::iec, CurvaFaderAudio::logaritmica};

constexpr std::array<std::pair<ModoMonitoreoAudio, std::string_view>, 3> textosModo{{
    {ModoMonitoreoAudio::apagado, "Monitoreo apagado"},
    {ModoMonitoreoAudio::soloMonitor, "Solo monitoreo (salida silenciada)"},
    {ModoMonitoreoAudio::monitorYSalida, "Monitoreo y salida"},
}};
constexpr std::array modos{ModoMonitoreoAudio::apagado, ModoMonitoreoAudio::soloMonitor,
                           ModoMonitoreoAudio::monitorYSalida};

template <typename E, std::size_t N>
std::string_view textoDe(const std::array<std::pair<E, std::string_view>, N>& tabla, E valor) noexcept {
  for (const auto& [e, texto] : tabla)
    if (e == valor) return texto;
  return {};
}

template <typename E, std::size_t N>
std::optional<E> desdeTexto(const std::array<std::pair<E, std::string_view>, N>& tabla,
                            std::string_view texto) noexcept {
  for (const auto& [e, t] : tabla)
    if (t == texto) return e;
  return std::nullopt;
}

float dbIec(float p) noexcept {
  if (p >= 1.0F) return 0.0F;
  if (!(p > 0.0F)) return menosInfinito;
  if (p >= 0.75F) return (p - 1.0F) * 4.0F * 9.0F;
  if (p >= 0.5F) return (p - 0.75F) * 4.0F * 11.0F - 9.0F;
  if (p >= 0.3F) return (p - 0.5F) / 0.2F * 10.0F - 20.0F;
  if (p >= 0.15F) return (p - 0.3F) / 0.15F * 10.0F - 30.0F;
  if (p >= 0.075F) return (p - 0.15F) / 0.075F * 10.0F - 40.0F;
  if (p >= 0.025F) return (p - 0.075F) / 0.05F * 10.0F - 50.0F;
  if (p >= 0.001F) return (p - 0.025F) / 0.025F * 90.0F - 60.0F;
  return menosInfinito;
}

float posicionIec(float d) noexcept {
  if (d >= -9.0F) return (d + 9.0F) / 9.0F * 0.25F + 0.75F;
  if (d >= -20.0F) return (d + 20.0F) / 11.0F * 0.25F + 0.5F;
  if (d >= -30.0F) return (d + 30.0F) / 10.0F * 0.2F + 0.3F;
  if (d >= -40.0F) return (d + 40.0F) / 10.0F * 0.15F + 0.15F;
  if (d >= -50.0F) return (d + 50.0F) / 10.0F * 0.075F + 0.075F;
  if (d >= -60.0F) return (d + 60.0F) / 10.0F * 0.05F + 0.025F;
  return (d + 150.0F) / 90.0F * 0.025F;
}

}  // namespace

std::span<const CurvaFaderAudio> todasCurvasFaderAudio() noexcept { return curvas; }
std::string_view textoCurvaFaderAudio(CurvaFaderAudio curva) noexcept { return textoDe(textosCurva, curva); }
std::optional<CurvaFaderAudio> curvaFaderAudioDesdeTexto(std::string_view texto) noexcept {
  return desdeTexto(textosCurva, texto);
}

std::span<const ModoMonitoreoAudio> todosModosMonitoreoAudio() noexcept { return modos; }
std::string_view textoModoMonitoreoAudio(ModoMonitoreoAudio modo) noexcept { return textoDe(textosModo, modo); }
std::optional<ModoMonitoreoAudio> modoMonitoreoAudioDesdeTexto(std::string_view texto) noexcept {
  return desdeTexto(textosModo, texto);
}

float dbDePosicion(CurvaFaderAudio curva, float p) noexcept {
  switch (curva) {
    case CurvaFaderAudio::cubica: {
      const float cubo = p * p * p;
      if (!(p > 0.0F) || !(cubo > 0.0F)) return menosInfinito;
      return 20.0F * std::log10(cubo);
    }
    case CurvaFaderAudio::iec:
      return dbIec(p);
    case CurvaFaderAudio::logaritmica:
      if (p >= 1.0F) return 0.0F;
      if (!(p > 0.0F)) return menosInfinito;
      return 6.0F - 102.0F * std::pow(17.0F, -p);
  }
  return menosInfinito;
}

float posicionDeDB(CurvaFaderAudio curva, float d) noexcept {
  if (d >= 0.0F) return 1.0F;
  if (d <= -100.0F || !std::isfinite(d)) return 0.0F;
  switch (curva) {
    case CurvaFaderAudio::cubica:
      return std::cbrt(dbALinealComposicion(d));
    case CurvaFaderAudio::iec:
      return posicionIec(d);
    case CurvaFaderAudio::logaritmica:
      return std::log((6.0F - d) / 102.0F) / -2.8332133F;
  }
  return 0.0F;
}

}  // namespace travia

#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "foundation/Enumeracion.h"
#include "foundation/FormatoVideo.h"

namespace travia {

enum class ControlTasaVideo { cbr, vbr, crf };
enum class PerfilH264 { baseline, main, high };

template <>
struct TablaEnumeracion<ControlTasaVideo> {
  static constexpr std::string_view nombre = "ControlTasaVideo";
  static constexpr std::array casos{
      std::pair{ControlTasaVideo::cbr, std::string_view{"CBR"}},
      std::pair{ControlTasaVideo::vbr, std::string_view{"VBR"}},
      std::pair{ControlTasaVideo::crf, std::string_view{"CRF"}},
  };
};

template <>
struct TablaEnumeracion<PerfilH264> {
  static constexpr std::string_view nombre = "PerfilH264";
  static constexpr std::array casos{
      std::pair{PerfilH264::baseline, std::string_view{"baseline"}},
      std::pair{PerfilH264::main, std::string_view{"main"}},
      std::pair{PerfilH264::high, std::string_view{"high"}},
  };
};

// The H.264 encoder's settings; a default-built value holds the plain
// constructor's defaults.
// Thread: plain value.
struct AjustesCodificadorVideo {
  int ancho = 1920;
  int alto = 1080;
  int fps = 30;
  ControlTasaVideo controlTasa = ControlTasaVideo::cbr;
  int bitrateKbps = 6000;
  // Peak for vbr; absent means one and a half times the target.
  std::optional<int> bitrateMaximoKbps;
  // 0…100, used by crf.
  int calidad = 65;
  double intervaloClaveSegundos = 2.0;
  PerfilH264 perfil = PerfilH264::high;
  bool fotogramasB = false;
  bool tiempoReal = true;
  bool prioridadVelocidad = true;

  static AjustesCodificadorVideo desdeFormato(const FormatoVideo& formato, int bitrateKbps = 6000,
                                              PerfilH264 perfil = PerfilH264::high);

  // The key-frame interval in force: non-positive settings mean 2 s.
  double intervaloClave() const { return intervaloClaveSegundos > 0 ? intervaloClaveSegundos : 2.0; }

  bool operator==(const AjustesCodificadorVideo&) const = default;
};

// Keys are the field names; bitrateMaximoKbps is written only when present
// and is the only key a reader may miss.
void to_json(nlohmann::json& j, const AjustesCodificadorVideo& a);
void from_json(const nlohmann::json& j, AjustesCodificadorVideo& a);

}  // namespace travia

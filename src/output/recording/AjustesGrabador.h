#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "foundation/Enumeracion.h"
#include "platform/container/EscritorContenedor.h"

namespace travia {

// The recording containers; the raw values are what the profile stores.
enum class FormatoGrabacion { mp4, mov, mp4Fragmentado, movFragmentado };

template <>
struct TablaEnumeracion<FormatoGrabacion> {
  static constexpr std::string_view nombre = "FormatoGrabacion";
  static constexpr std::array casos{
      std::pair{FormatoGrabacion::mp4, std::string_view{"MP4"}},
      std::pair{FormatoGrabacion::mov, std::string_view{"MOV"}},
      std::pair{FormatoGrabacion::mp4Fragmentado, std::string_view{"MP4 fragmentado"}},
      std::pair{FormatoGrabacion::movFragmentado, std::string_view{"MOV fragmentado"}},
  };
};

plataforma::TipoContenedor tipoArchivo(FormatoGrabacion formato);
std::string_view extension_(FormatoGrabacion formato);
bool fragmentado(FormatoGrabacion formato);

// The user's videos folder (XDG), where recordings go unless the profile says otherwise.
std::filesystem::path carpetaGrabacionesPorDefecto();
// Where recordings go for the folder a profile names: that folder when its path is absolute, the default one
// otherwise (a relative path would hang on whatever folder the program was started from).
std::filesystem::path carpetaGrabacionesEfectiva(const std::filesystem::path& elegida);

// Where a recorder writes, in which container, how it names and splits its
// files and how often a fragmented file is fragmented.
// Thread: plain value.
struct AjustesGrabador {
  std::filesystem::path carpeta = carpetaGrabacionesPorDefecto();
  FormatoGrabacion formato = FormatoGrabacion::mp4Fragmentado;
  // Date pattern of the base name (POSIX English locale, quoted literals).
  std::string formatoNombre = "yyyy-MM-dd HH-mm-ss";
  // Split at the first key frame at or after this much file time (within 1 ms).
  std::optional<double> dividirSegundos;
  // Split at the first key frame once this many million bytes of samples are written.
  std::optional<int> dividirMB;
  // Seconds per fragment of the fragmented containers; below 0.5 counts as 0.5.
  double intervaloFragmento = 1.0;

  bool operator==(const AjustesGrabador&) const = default;
};

// "carpeta" (a path), "formato" (raw value), "formatoNombre", "intervaloFragmento"
// are required; "dividirSegundos" and "dividirMB" are written only when present.
void to_json(nlohmann::json& j, const AjustesGrabador& a);
void from_json(const nlohmann::json& j, AjustesGrabador& a);

}  // namespace travia

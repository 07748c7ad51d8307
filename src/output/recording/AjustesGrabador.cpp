/*
 * Derives a recording's container type, file extension and destination folder from its settings,
 * and converts those settings to and from JSON. The extension is taken from the container type, so
 * the two cannot disagree. Both JSON directions must use the same keys, or a field is lost on the
 * round trip.
 */
#include "output/recording/AjustesGrabador.h"

#include <nlohmann/json.hpp>

#include "foundation/LecturaJSON.h"
#include "platform/files/Archivos.h"

namespace travia {

plataforma::TipoContenedor tipoArchivo(FormatoGrabacion formato) {
  return formato == FormatoGrabacion::mov || formato == FormatoGrabacion::movFragmentado
             ? plataforma::TipoContenedor::mov
             : plataforma::TipoContenedor::mp4;
}

std::string_view extension_(FormatoGrabacion formato) {
  return tipoArchivo(formato) == plataforma::TipoContenedor::mov ? "mov" : "mp4";
}

bool fragmentado(FormatoGrabacion formato) {
  return formato == FormatoGrabacion::mp4Fragmentado || formato == FormatoGrabacion::movFragmentado;
}

std::filesystem::path carpetaGrabacionesPorDefecto() { return plataforma::carpetaVideosUsuario(); }

std::filesystem::path carpetaGrabacionesEfectiva(const std::filesystem::path& elegida) {
  // Only the form of the path is tested: an absolute folder that does not exist is returned
  // unchanged.
  return !elegida.empty() && elegida.is_absolute() ? elegida : carpetaGrabacionesPorDefecto();
}

void to_json(nlohmann::json& j, const AjustesGrabador& a) {
  j = nlohmann::json::object();
  j["carpeta"] = a.carpeta.string();
  j["formato"] = a.formato;
  j["formatoNombre"] = a.formatoNombre;
  if (a.dividirSegundos) j["dividirSegundos"] = numeroFinitoParaJSON(*a.dividirSegundos);
  if (a.dividirMB) j["dividirMB"] = *a.dividirMB;
  j["intervaloFragmento"] = numeroFinitoParaJSON(a.intervaloFragmento);
}

void from_json(const nlohmann::json& j, AjustesGrabador& a) {
  // Filled apart and moved over at the end, so an exception on a bad member leaves the caller's
  // settings untouched.
  AjustesGrabador r;
  r.carpeta = textoJSON(miembroJSON(j, "carpeta"));
  miembroJSON(j, "formato").get_to(r.formato);
  r.formatoNombre = textoJSON(miembroJSON(j, "formatoNombre"));
  // contains has to come first, since operator[] on a const json is undefined for a missing key.
  // Absent and null both mean no limit.
  if (j.contains("dividirSegundos") && !j["dividirSegundos"].is_null())
    r.dividirSegundos = numeroJSON(j["dividirSegundos"]);
  if (j.contains("dividirMB") && !j["dividirMB"].is_null()) r.dividirMB = enteroIntJSON(j["dividirMB"]);
  r.intervaloFragmento = numeroJSON(miembroJSON(j, "intervaloFragmento"));
  a = std::move(r);
}

}  // namespace travia

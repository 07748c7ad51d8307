/*
 * Builds the H.264 encoder settings from a canvas format and carries them to and from JSON. The
 * two JSON functions mirror each other key by key, so a new field has to be added to both or a
 * saved value will not read back equal.
 */
#include "output/encoding/AjustesCodificadorVideo.h"

#include <nlohmann/json.hpp>

#include "foundation/LecturaJSON.h"

namespace travia {

AjustesCodificadorVideo AjustesCodificadorVideo::desdeFormato(const FormatoVideo& formato, int bitrateKbps,
                                                              PerfilH264 perfil) {
  AjustesCodificadorVideo a;
  // FormatoVideo holds 64-bit numbers and these casts do not check the range, so the format must
  // already fit an int.
  a.ancho = static_cast<int>(formato.ancho);
  a.alto = static_cast<int>(formato.alto);
  a.fps = static_cast<int>(formato.fps);
  a.bitrateKbps = bitrateKbps;
  a.perfil = perfil;
  return a;
}

void to_json(nlohmann::json& j, const AjustesCodificadorVideo& a) {
  j = nlohmann::json{{"ancho", a.ancho},
                     {"alto", a.alto},
                     {"fps", a.fps},
                     {"controlTasa", a.controlTasa},
                     {"bitrateKbps", a.bitrateKbps},
                     {"calidad", a.calidad},
                     {"intervaloClaveSegundos", numeroFinitoParaJSON(a.intervaloClaveSegundos)},
                     {"perfil", a.perfil},
                     {"fotogramasB", a.fotogramasB},
                     {"tiempoReal", a.tiempoReal},
                     {"prioridadVelocidad", a.prioridadVelocidad}};
  if (a.bitrateMaximoKbps) j["bitrateMaximoKbps"] = *a.bitrateMaximoKbps;
}

void from_json(const nlohmann::json& j, AjustesCodificadorVideo& a) {
  // A whole number beyond an int is held at its nearest end: 1e18 reads as 2147483647.
  auto entero = [&](std::string_view clave) { return enteroIntJSON(miembroJSON(j, clave)); };
  a.ancho = entero("ancho");
  a.alto = entero("alto");
  a.fps = entero("fps");
  miembroJSON(j, "controlTasa").get_to(a.controlTasa);
  a.bitrateKbps = entero("bitrateKbps");
  // The target may already hold a peak from earlier use. Without this reset, a document that lacks
  // the key would leave the old peak in force.
  a.bitrateMaximoKbps.reset();
  if (j.contains("bitrateMaximoKbps")) a.bitrateMaximoKbps = entero("bitrateMaximoKbps");
  a.calidad = entero("calidad");
  a.intervaloClaveSegundos = numeroJSON(miembroJSON(j, "intervaloClaveSegundos"));
  miembroJSON(j, "perfil").get_to(a.perfil);
  a.fotogramasB = boolJSON(miembroJSON(j, "fotogramasB"));
  a.tiempoReal = boolJSON(miembroJSON(j, "tiempoReal"));
  a.prioridadVelocidad = boolJSON(miembroJSON(j, "prioridadVelocidad"));
}

}  // namespace travia

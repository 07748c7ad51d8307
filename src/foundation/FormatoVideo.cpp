/*
 * Converts a video format to and from a JSON object.
 */
#include "foundation/FormatoVideo.h"

#include <nlohmann/json.hpp>

#include "foundation/LecturaJSON.h"

namespace travia {

void to_json(nlohmann::json& j, const FormatoVideo& f) {
  j = nlohmann::json{{"ancho", f.ancho}, {"alto", f.alto}, {"fps", f.fps}};
}

void from_json(const nlohmann::json& j, FormatoVideo& f) {
  // Members are read into a local first, so a failure part-way leaves f as it was.
  FormatoVideo leido;
  leido.ancho = enteroJSON(miembroJSON(j, "ancho"));
  leido.alto = enteroJSON(miembroJSON(j, "alto"));
  leido.fps = enteroJSON(miembroJSON(j, "fps"));
  f = leido;
}

}  // namespace travia

/*
 * Keeps a destination's stream key in the installed key store under the text of its id, and
 * converts the other members to and from JSON.
 */
#include "foundation/documents/DestinoEmision.h"

#include <nlohmann/json.hpp>

#include "foundation/LecturaJSON.h"

namespace travia {

std::string DestinoEmision::clave() const {
  auto almacen = AlmacenClaves::instalado();
  return almacen ? almacen->leer(id.texto()) : std::string();
}

std::expected<void, plataforma::ErrorSecretos> DestinoEmision::asignarClave(std::string_view clave) const {
  auto almacen = AlmacenClaves::instalado();
  if (!almacen) return std::unexpected(plataforma::ErrorSecretos::sinServicio);
  auto guardada = almacen->guardar(clave, id.texto());
  // A deletion is announced too, because it goes through the same successful guardar.
  if (guardada) clavesGuardadas().emitir(id);
  return guardada;
}

Senal<const Uuid&>& DestinoEmision::clavesGuardadas() {
  // Built on first call, so a listener may connect even during static initialisation.
  static Senal<const Uuid&> senal;
  return senal;
}

void to_json(nlohmann::json& j, const DestinoEmision& d) {
  j = nlohmann::json{{"id", d.id},         {"servicioID", d.servicioID}, {"nombre", d.nombre},
                     {"servidor", d.servidor}, {"activo", d.activo},   {"lienzo", d.lienzo}};
}

// Members are filled in turn, so if a read throws, d is left half updated.
void from_json(const nlohmann::json& j, DestinoEmision& d) {
  d.id = miembroJSON(j, "id").get<Uuid>();
  d.servicioID = textoJSON(miembroJSON(j, "servicioID"));
  d.nombre = textoJSON(miembroJSON(j, "nombre"));
  d.servidor = textoJSON(miembroJSON(j, "servidor"));
  d.activo = boolJSON(miembroJSON(j, "activo"));
  d.lienzo = miembroJSON(j, "lienzo").get<Orientacion>();
}

}  // namespace travia

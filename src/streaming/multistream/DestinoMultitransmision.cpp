/*
 * Fills a fresh destination from a service row; the id comes from the member initialiser, so two
 * calls give distinct ids.
 */
#include "streaming/multistream/DestinoMultitransmision.h"

#include "streaming/services/ServicioTransmision.h"

namespace travia {

DestinoMultitransmision DestinoMultitransmision::desdeServicio(const ServicioTransmision& servicio, std::string clave,
                                                               std::optional<std::string> servidor) {
  DestinoMultitransmision d;
  d.nombre = servicio.nombre;
  // Only nullopt falls back; a given empty string is kept.
  d.servidor = servidor ? std::move(*servidor) : servicio.servidorRecomendado;
  d.clave = std::move(clave);
  d.activo = true;
  return d;
}

}  // namespace travia

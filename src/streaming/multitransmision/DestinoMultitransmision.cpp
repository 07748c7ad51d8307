/*
 * Turns a service's name and recommended server, plus the caller's key, into a destination that
 * starts active.
 */
#include "streaming/multitransmision/DestinoMultitransmision.h"

#include "streaming/servicios/ServicioTransmision.h"

namespace travia {

DestinoMultitransmision DestinoMultitransmision::desdeServicio(const ServicioTransmision& servicio, std::string clave,
                                                               std::optional<std::string> servidor) {
  DestinoMultitransmision d;
  d.nombre = servicio.nombre;
  // Only nullopt falls back to the recommended server; a present but empty string is kept.
  d.servidor = servidor ? std::move(*servidor) : servicio.servidorRecomendado;
  d.clave = std::move(clave);
  d.activo = true;
  return d;
}

}  // namespace travia

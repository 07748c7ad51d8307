#pragma once

#include <optional>
#include <string>

#include "foundation/Uuid.h"

namespace travia {

struct ServicioTransmision;

// One destination as the multistream output sees it: where to publish and with which key.
// Thread: plain value.
struct DestinoMultitransmision {
  Uuid id = Uuid::nuevo();
  std::string nombre;
  std::string servidor;
  std::string clave;
  bool activo = true;

  // A new active destination of a catalogue row: its name, and the given server or else its recommended one.
  static DestinoMultitransmision desdeServicio(const ServicioTransmision& servicio, std::string clave,
                                               std::optional<std::string> servidor = std::nullopt);

  bool operator==(const DestinoMultitransmision&) const = default;
};

}  // namespace travia

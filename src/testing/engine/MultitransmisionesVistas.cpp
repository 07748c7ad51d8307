/*
 * Collects weak references to a control's multistreams whenever a destination changes, so a test
 * can wait for their end without prolonging their lives.
 */
#include "testing/engine/MultitransmisionesVistas.h"

#include <algorithm>

#include "engine/sessions/ControlVivo.h"

namespace travia::pruebas {

MultitransmisionesVistas::MultitransmisionesVistas(ControlVivo& control) {
  conexion_ = control.cambiosDestino().conectar([this, &control](const std::string&, const std::string&) {
    for (const auto& [lienzo, multi] : control.multitransmisiones()) {
      // The signal can repeat for one multistream, which is noted once.
      const bool conocida = std::ranges::any_of(vistas_, [&](const auto& m) { return m.lock() == multi; });
      if (!conocida) vistas_.push_back(multi);
    }
  });
}

bool MultitransmisionesVistas::cerradas() const {
  return std::ranges::all_of(vistas_, [](const auto& m) { return m.expired(); });
}

}  // namespace travia::pruebas

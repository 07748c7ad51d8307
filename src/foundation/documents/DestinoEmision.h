#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "foundation/Orientacion.h"
#include "foundation/Senal.h"
#include "foundation/Uuid.h"
#include "foundation/documents/AlmacenClaves.h"

namespace travia {

// One saved streaming destination of the profile. Its stream key is no field: it lives in the installed
// key store under the destination's id, so it is never copied, compared or written with the record.
// Thread: plain value; clave() and asignarClave() block on the key store (main thread).
struct DestinoEmision {
  Uuid id = Uuid::nuevo();
  std::string servicioID{};
  std::string nombre{};
  std::string servidor{};
  bool activo = true;
  Orientacion lienzo = Orientacion::horizontal;

  // The key stored for this destination; the empty text when there is none, no store is installed, or the
  // store cannot be read. Nothing is cached.
  std::string clave() const;

  // Stores the key, replacing the earlier one; the empty text deletes it. A failure keeps the earlier key.
  std::expected<void, plataforma::ErrorSecretos> asignarClave(std::string_view clave) const;
  // Told after asignarClave stored or deleted a key, with the destination's id, on the thread that stored it:
  // what waits for a key (a start refused for lack of one) learns it is there.
  static Senal<const Uuid&>& clavesGuardadas();

  friend bool operator==(const DestinoEmision&, const DestinoEmision&) = default;
};

void to_json(nlohmann::json& j, const DestinoEmision& d);
void from_json(const nlohmann::json& j, DestinoEmision& d);

}  // namespace travia

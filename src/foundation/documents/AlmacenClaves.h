#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/keychain/SecretosSistema.h"

namespace travia {

// Where stream keys live, outside every document. The streaming layer's keychain store implements it and the
// application installs it at start; documents below that layer reach keys only through this interface.
// Thread: any thread (implementations must allow it); calls may block on the desktop's secret service.
class AlmacenClaves {
 public:
  virtual ~AlmacenClaves() = default;

  // Stores `valor` under account `para`, replacing the earlier value in one step; the empty value deletes.
  // On failure the earlier value stays.
  virtual std::expected<void, plataforma::ErrorSecretos> guardar(std::string_view valor, std::string_view para) = 0;

  // The stored value, or the empty text when there is none or it cannot be read.
  virtual std::string leer(std::string_view cuenta) = 0;

  std::expected<void, plataforma::ErrorSecretos> borrar(std::string_view cuenta) { return guardar({}, cuenta); }

  // The process-wide store; none until the application (or a test) installs one.
  static void instalar(std::shared_ptr<AlmacenClaves> almacen);
  static std::shared_ptr<AlmacenClaves> instalado();
};

}  // namespace travia

#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/documents/AlmacenClaves.h"

namespace travia::pruebas {

// Key store in memory for callers' unit tests; `fallo` makes every store fail the way a locked or absent
// keyring does, keeping the earlier value.
// Thread: any thread.
class AlmacenClavesMemoria final : public AlmacenClaves {
 public:
  std::expected<void, plataforma::ErrorSecretos> guardar(std::string_view valor, std::string_view para) override {
    std::lock_guard bloqueo(cerrojo_);
    if (fallo) return std::unexpected(*fallo);
    if (valor.empty())
      claves_.erase(std::string(para));
    else
      claves_[std::string(para)] = std::string(valor);
    return {};
  }

  std::string leer(std::string_view cuenta) override {
    std::lock_guard bloqueo(cerrojo_);
    auto it = claves_.find(std::string(cuenta));
    return it == claves_.end() ? std::string() : it->second;
  }

  std::size_t cantidad() const {
    std::lock_guard bloqueo(cerrojo_);
    return claves_.size();
  }

  std::optional<plataforma::ErrorSecretos> fallo;

 private:
  mutable std::mutex cerrojo_;
  std::map<std::string, std::string> claves_;
};

}  // namespace travia::pruebas

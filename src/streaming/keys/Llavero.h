#pragma once

#include <chrono>
#include <string_view>

#include "foundation/documents/AlmacenClaves.h"

namespace travia {

// Stream keys in the desktop's secret store, one item per account (a destination's UUID in upper case),
// all under one service name so `secret-tool lookup service org.quelmara.travia.claves account <UUID>` finds
// them. Holds no state besides the wait it allows each call.
// Thread: any thread; every call blocks for at most the wait given at construction.
class Llavero final : public AlmacenClaves {
 public:
  static constexpr std::string_view kServicio = "org.quelmara.travia.claves";

  explicit Llavero(std::chrono::milliseconds espera = plataforma::kEsperaSecretos) : espera_(espera) {}

  // Replaces the account's key in one step, so a failed store keeps the old key and says why; only the
  // empty value deletes.
  std::expected<void, plataforma::ErrorSecretos> guardar(std::string_view valor, std::string_view para) override;

  // The account's key; the empty text when there is none, the keyring fails, or the bytes are no UTF-8.
  std::string leer(std::string_view cuenta) override;

 private:
  std::chrono::milliseconds espera_;
};

}  // namespace travia

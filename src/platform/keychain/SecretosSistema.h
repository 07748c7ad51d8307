#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace travia::plataforma {

// Why a call to the desktop's secret store did not complete.
enum class ErrorSecretos {
  sinServicio,    // no session bus, or no secret service on it
  bloqueado,      // the keyring is locked and nobody can unlock it for us
  tiempoAgotado,  // no answer within the wait the caller gave
  rechazado,      // the service answered with any other failure
};

// Spanish description of the failure; never includes the secret or the account.
std::string_view descripcion(ErrorSecretos error) noexcept;

// The desktop's secret store (Secret Service on the session bus: gnome-keyring, KWallet), one generic
// password per (service, account), so `secret-tool lookup service S account A` finds what we store.
// Every call gives up after `espera`: a keyring waiting for an unlock prompt that never comes must not
// hang the interface.
// Thread: any thread; each call blocks its caller.
inline constexpr std::chrono::milliseconds kEsperaSecretos{5000};

// Stores `valor` (any bytes; an empty value is stored as such) replacing the item with the same service and
// account in one step, so a failure leaves the previous secret in place.
std::expected<void, ErrorSecretos> guardarSecreto(std::string_view servicio, std::string_view cuenta,
                                                  std::string_view valor, std::string_view etiqueta,
                                                  std::chrono::milliseconds espera = kEsperaSecretos);

// The stored bytes, or no value when there is no item.
std::expected<std::optional<std::string>, ErrorSecretos> leerSecreto(
    std::string_view servicio, std::string_view cuenta, std::chrono::milliseconds espera = kEsperaSecretos);

// Deletes every item of that service and account; deleting nothing is success.
std::expected<void, ErrorSecretos> borrarSecreto(std::string_view servicio, std::string_view cuenta,
                                                 std::chrono::milliseconds espera = kEsperaSecretos);

}  // namespace travia::plataforma

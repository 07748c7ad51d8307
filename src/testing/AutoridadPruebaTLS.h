#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace travia::pruebas {

// A test certificate authority and server certificates made with the openssl
// command line: one signed for localhost and 127.0.0.1, one signed for another
// name only, and one self-signed for localhost and 127.0.0.1.
struct AutoridadPruebaTLS {
  std::filesystem::path ca;
  std::filesystem::path certificado, clave;                     // CA-signed, right names
  std::filesystem::path certificadoOtroNombre, claveOtroNombre;  // CA-signed, wrong name
  std::filesystem::path certificadoAutofirmado, claveAutofirmada;

  static std::expected<AutoridadPruebaTLS, std::string> crear(const std::filesystem::path& carpeta);
};

// Sets SSL_CERT_FILE for one scope, the way a user points the system at another trust store.
// Thread: one owner, while no other thread reads the environment.
class ConfianzaTLS {
 public:
  explicit ConfianzaTLS(const std::filesystem::path& archivo);
  ~ConfianzaTLS();
  ConfianzaTLS(const ConfianzaTLS&) = delete;
  ConfianzaTLS& operator=(const ConfianzaTLS&) = delete;

 private:
  std::optional<std::string> anterior_;
};

}  // namespace travia::pruebas

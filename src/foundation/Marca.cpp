/*
 * Works out the version text and the logo path on first use and keeps both for the whole process.
 */
#include "foundation/Marca.h"

#include "platform/env/Entorno.h"
#include "travia/version.h"

namespace travia::Marca {

const std::string& version() {
  // An empty kVersion falls back to "1.0".
  static const std::string texto = *kVersion ? kVersion : "1.0";
  return texto;
}

const std::optional<std::filesystem::path>& logo() {
  // A result of none is kept as well, so a logo added later goes unnoticed.
  static const std::optional<std::filesystem::path> ruta = []() -> std::optional<std::filesystem::path> {
    for (const auto& candidato : plataforma::candidatosRecurso("logo.png")) {
      // The error_code overload makes an inaccessible candidate count as absent instead of
      // throwing.
      std::error_code error;
      if (std::filesystem::is_regular_file(candidato, error)) return candidato;
    }
    return std::nullopt;
  }();
  return ruta;
}

}  // namespace travia::Marca

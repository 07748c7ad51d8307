#include "testing/LocaleComa.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "testing/RecursosPrueba.h"

namespace travia::pruebas {

bool activarLocaleConComa(std::string& motivo) {
  static const std::string carpeta = [] {
    // Kept between runs with the build's other generated material, not in the temporary folder, where
    // nothing removes it.
    auto dir = carpetaBuild() / ("locale-" + std::to_string(::getuid()));
    std::filesystem::create_directories(dir);
    const auto destino = dir / "es_ES.UTF-8";
    if (!std::filesystem::exists(destino / "LC_NUMERIC")) {
      // Built aside and renamed into place, so a test process running at the
      // same time never loads a half-written locale.
      const auto aparte = dir / ("es_ES.UTF-8." + std::to_string(::getpid()));
      const std::string orden = "localedef -i es_ES -f UTF-8 '" + aparte.string() + "' >/dev/null 2>&1";
      // localedef exits 1 for mere warnings; the file's presence is what counts.
      (void)std::system(orden.c_str());
      std::error_code error;
      if (std::filesystem::exists(aparte / "LC_NUMERIC")) std::filesystem::rename(aparte, destino, error);
      std::filesystem::remove_all(aparte, error);
    }
    return dir.string();
  }();
  if (std::setlocale(LC_NUMERIC, "es_ES.UTF-8") == nullptr) {
    ::setenv("LOCPATH", carpeta.c_str(), 1);
    if (std::setlocale(LC_NUMERIC, "es_ES.UTF-8") == nullptr) {
      motivo = "no Spanish locale could be built with localedef";
      return false;
    }
  }
  if (std::localeconv()->decimal_point != std::string(",")) {
    restaurarLocaleNumerico();
    motivo = "the Spanish locale does not use a decimal comma";
    return false;
  }
  return true;
}

void restaurarLocaleNumerico() { std::setlocale(LC_NUMERIC, "C"); }

}  // namespace travia::pruebas

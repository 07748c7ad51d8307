#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace travia::plataforma {

// The process environment, read once: the first read takes a snapshot of
// `environ` and every later read comes from it, so no thread ever races a
// setenv of another library, and tests can swap the whole environment.
// Thread: any thread.
class Entorno {
 public:
  using Mapa = std::map<std::string, std::string, std::less<>>;

  Entorno() = delete;

  // The variable's value in the snapshot; nothing when it is absent.
  static std::optional<std::string> leer(std::string_view nombre);
  static Mapa instantanea();
  // Replaces the snapshot (for tests) and returns the one it replaced.
  static Mapa reemplazar(Mapa nuevo);
};

// The user's preferred interface languages, most preferred first, as
// language tags ("es-MX", "en"): the colon list of LANGUAGE, then the first of
// LC_ALL, LC_MESSAGES and LANG that is set. "C" and "POSIX" (with or without a
// codeset) name no language and are skipped. Repeated tags appear once.
// Thread: any thread.
std::vector<std::string> idiomasPreferidos();

// "es_MX.UTF-8@euro" → "es-MX"; nothing for "", "C", "C.UTF-8" or "POSIX".
std::optional<std::string> etiquetaIdioma(std::string_view locale);

// Where a bundled resource (path relative to the resources folder, such as
// "idiomas/en.json") may be, in the order to try: the installed share folder
// beside the executable (<exe dir>/../share/quelmara-travia/), then
// "Resources/" under the current working directory. The files need not exist.
// Thread: any thread.
std::vector<std::filesystem::path> candidatosRecurso(std::string_view relativa);

}  // namespace travia::plataforma

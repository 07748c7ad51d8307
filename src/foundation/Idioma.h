#pragma once

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "foundation/Enumeracion.h"
#include "foundation/Senal.h"

namespace travia {

// The English table: the whole Spanish text (context prefix included) to its
// English. Looked up by string_view so T allocates nothing for the lookup.
struct HashTexto {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using TablaTraducciones = std::unordered_map<std::string, std::string, HashTexto, std::equal_to<>>;

// The interface language setting saved in the profile.
enum class IdiomaApp { automatico, espanol, ingles };

template <>
struct TablaEnumeracion<IdiomaApp> {
  static constexpr std::string_view nombre = "IdiomaApp";
  static constexpr std::array casos{
      std::pair{IdiomaApp::automatico, std::string_view{"automatico"}},
      std::pair{IdiomaApp::espanol, std::string_view{"espanol"}},
      std::pair{IdiomaApp::ingles, std::string_view{"ingles"}},
  };
};

// The translation service: the language in force, the Spanish-to-English
// table and the log of texts the table lacks.
// Thread: traducir, esIngles and the readers from any thread; `actual` is
// assigned on the main thread, where its observers run.
class Idioma {
 public:
  // Created on first use; lives until the process ends (threads may still
  // translate during exit, so it is never destroyed).
  static Idioma& compartido();

  // Reads TRAVIA_IDIOMA and TRAVIA_FALTANTES from the environment snapshot
  // and takes the table from the first candidate file that holds a JSON
  // object of strings (an unusable candidate is skipped silently).
  explicit Idioma(const std::vector<std::filesystem::path>& candidatosTabla);
  // The candidates of the installed program: idiomas/en.json among the resources.
  Idioma();

  Idioma(const Idioma&) = delete;
  Idioma& operator=(const Idioma&) = delete;

  IdiomaApp actual() const { return actual_.load(); }
  // Stores the setting, works out whether the interface is English, then
  // notifies the observers (so they already see the new language). Does not
  // consult `forzado`: a choice made in the settings window wins for the run.
  void actual(IdiomaApp valor);
  Senal<IdiomaApp>& cambioActual() { return cambioActual_; }

  // The effective setting is `forzado` when set, else the argument; only a
  // different setting is assigned (and notified).
  void aplicar(IdiomaApp valor);

  bool esIngles() const;
  const TablaTraducciones& traducciones() const { return traducciones_; }
  std::optional<IdiomaApp> forzado() const { return forzado_; }
  bool avisarFaltantes() const { return avisarFaltantes_; }

  // The text without its context prefix, in English when the interface is
  // English and the table has the whole text. With `avisar` and
  // TRAVIA_FALTANTES=1, each missing text is written once to standard error.
  std::string traducir(std::string_view texto, bool avisar = true);

  // The first preferred language of the user begins with "es" (no preferred
  // language counts as Spanish).
  static bool sistemaEnEspanol();

 private:
  static bool reglaIngles(IdiomaApp valor);

  std::atomic<IdiomaApp> actual_{IdiomaApp::automatico};
  // Filled in the constructor and read-only after it, so read without a lock.
  TablaTraducciones traducciones_;
  // guards: esIngles_ and faltantes_; held only to read or add one of them,
  // never while a text is written out or an observer runs.
  mutable std::mutex cerrojo_;
  bool esIngles_ = false;
  std::unordered_set<std::string> faltantes_;
  bool avisarFaltantes_ = false;
  std::optional<IdiomaApp> forzado_;
  Senal<IdiomaApp> cambioActual_;
};

// The line TRAVIA_FALTANTES writes is this quoted form: double quotes around
// the text, backslash escapes for quotes, backslashes and control characters.
std::string formaDepuracion(std::string_view texto);

// Every interface text is a Spanish literal passed through T. A context
// prefix ending in "::" ("ecualizador::Alto") is never shown.
// Thread: any thread.
std::string T(std::string_view texto);
// A text written in the language in force each time it is called, for what
// stays in sight (a warning, a destination's reason) and is written again when
// the language changes. It holds copies of what it needs, never references.
// Thread: any thread.
using Redaccion = std::function<std::string()>;
// For texts that come from data (documents, catalogues, option labels): a
// missing translation is shown unchanged and never logged.
std::string TSiExiste(std::string_view texto);

// Replaces every "{i}" by the i-th argument's text, one index after another in
// the running result; a placeholder without an argument stays.
std::string sustituirMarcadores(std::string texto, const std::vector<std::string>& argumentos);

namespace detalle {
template <class A>
std::string textoArgumento(const A& a) {
  if constexpr (std::is_convertible_v<const A&, std::string_view>) {
    return std::string(std::string_view(a));
  } else {
    // fmt never consults the process locale, so numbers never carry a decimal comma.
    return fmt::to_string(a);
  }
}
}  // namespace detalle

// T, then the placeholders "{0}", "{1}"… filled with the arguments (texts as
// they are, integers in decimal).
template <class A, class... Resto>
std::string T(std::string_view texto, const A& primero, const Resto&... resto) {
  return sustituirMarcadores(T(texto), {detalle::textoArgumento(primero), detalle::textoArgumento(resto)...});
}

}  // namespace travia

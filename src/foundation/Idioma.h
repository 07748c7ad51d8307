#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace travia {

// Every interface text is a Spanish literal passed through T. A context
// prefix ending in "::" ("ecualizador::Alto") is never shown.
// Thread: any thread.
std::string T(std::string_view texto);
// For texts that come from data (documents, catalogues): a missing
// translation is shown unchanged and never logged.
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

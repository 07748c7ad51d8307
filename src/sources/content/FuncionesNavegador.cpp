/*
 * Turns the settings of a web-page source into an address, a snapshot rate and a script that
 * installs a style sheet. The functions share no state and can be called in any order.
 */
#include "sources/content/FuncionesNavegador.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace travia {

std::optional<std::string> direccionNavegador(std::string_view texto) {
  const auto inicio = texto.find_first_not_of(" \t");
  if (inicio == std::string_view::npos) return std::nullopt;
  const auto fin = texto.find_last_not_of(" \t");
  std::string url(texto.substr(inicio, fin - inicio + 1));
  if (url.find("://") == std::string::npos && !url.starts_with("about:")) url.insert(0, "https://");
  return url;
}

double frecuenciaNavegador(const DiccionarioAjustes& ajustes) {
  if (!boolCaptura(ajustes, "fps_personalizado", false)) return 30;
  const double fps = numeroCaptura(ajustes, "fps", 30);
  // clamp would let a NaN through, so it is caught first; 240 becomes 60 and -5 becomes 1.
  return std::isnan(fps) ? 30 : std::clamp(fps, 1.0, 60.0);
}

std::optional<std::string> scriptEstiloNavegador(std::string_view css) {
  if (css.empty()) return std::nullopt;
  std::string literal;
  try {
    // dump() throws on text that is not valid UTF-8; for x it gives ["x"].
    literal = nlohmann::json::array({std::string(css)}).dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  literal = literal.substr(1, literal.size() - 2);  // the array's brackets
  return "(function(){var s=document.createElement('style');s.id='quelmara-css';s.textContent=" + literal +
         ";(document.head||document.documentElement).appendChild(s);})();";
}

}  // namespace travia

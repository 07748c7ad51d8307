#include "foundation/Idioma.h"

namespace travia {

namespace {
std::string_view visible(std::string_view texto) {
  const auto pos = texto.find("::");
  return pos == std::string_view::npos ? texto : texto.substr(pos + 2);
}
}  // namespace

std::string T(std::string_view texto) { return std::string(visible(texto)); }

std::string TSiExiste(std::string_view texto) { return std::string(visible(texto)); }

std::string sustituirMarcadores(std::string texto, const std::vector<std::string>& argumentos) {
  for (std::size_t i = 0; i < argumentos.size(); ++i) {
    const std::string marcador = "{" + std::to_string(i) + "}";
    for (auto pos = texto.find(marcador); pos != std::string::npos;
         pos = texto.find(marcador, pos + argumentos[i].size())) {
      texto.replace(pos, marcador.size(), argumentos[i]);
    }
  }
  return texto;
}

}  // namespace travia

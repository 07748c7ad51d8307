/*
 * Lists a folder's files by extension in file-browser order, with extensions compared in lower
 * case and without the dot.
 */
#include "sources/content/CarpetasMedios.h"

#include <algorithm>
#include <filesystem>

#include "platform/unicode/Unicode.h"

namespace travia {

namespace fs = std::filesystem;

void ordenarNombresArchivo(std::vector<std::string>& nombres) {
  std::stable_sort(nombres.begin(), nombres.end(), [](const std::string& a, const std::string& b) {
    return plataforma::compararNombresArchivo(a, b) < 0;
  });
}

std::string extensionMinuscula(std::string_view ruta) {
  const std::string ext = fs::path(ruta).extension().string();
  // "foto.JPG" gives "jpg". A name such as ".png" has no extension for the library, so it gives an
  // empty string.
  return ext.empty() ? std::string{} : plataforma::minusculas(std::string_view(ext).substr(1));
}

std::vector<std::string> archivosDeCarpeta(const std::string& carpeta, std::span<const std::string_view> extensiones) {
  std::vector<std::string> nombres;
  std::error_code e;
  // The error-code forms don't throw: an unreadable folder gives an empty list, and an error
  // midway ends the walk with the names found so far.
  for (fs::directory_iterator it(carpeta, e), fin; !e && it != fin; it.increment(e)) {
    const std::string nombre = it->path().filename().string();
    const std::string ext = extensionMinuscula(nombre);
    if (std::find(extensiones.begin(), extensiones.end(), ext) != extensiones.end()) nombres.push_back(nombre);
  }
  // Sorting happens before joining, so only the names are compared.
  ordenarNombresArchivo(nombres);
  std::vector<std::string> rutas;
  rutas.reserve(nombres.size());
  for (const auto& n : nombres) rutas.push_back((fs::path(carpeta) / n).string());
  return rutas;
}

}  // namespace travia

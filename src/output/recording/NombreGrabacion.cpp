/*
 * Claims a recording's file name by trying to create each candidate in turn, so the file system
 * decides who owns a name and no separate existence check is needed.
 */
#include "output/recording/NombreGrabacion.h"

#include "platform/files/Descriptor.h"

#include <fcntl.h>

#include <cerrno>

#include <fmt/format.h>

namespace travia {

std::expected<std::filesystem::path, int> crearArchivoLibre(const std::filesystem::path& carpeta,
                                                            std::string_view base, std::string_view extension) {
  // A bound instead of looping for ever in a folder that claims every name.
  constexpr int kIntentos = 100000;
  for (int n = 1; n <= kIntentos; ++n) {
    std::string nombre = n == 1 ? fmt::format("{}.{}", base, extension) : fmt::format("{} ({}).{}", base, n, extension);
    std::filesystem::path ruta = carpeta / nombre;
    // O_EXCL makes the check and the creation one step: a caller that loses the race gets EEXIST
    // and tries the next number.
    auto archivo = plataforma::Descriptor::abrir(ruta, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (archivo) return ruta;
    if (archivo.error() != EEXIST) return std::unexpected(archivo.error());
  }
  return std::unexpected(EEXIST);
}

}  // namespace travia

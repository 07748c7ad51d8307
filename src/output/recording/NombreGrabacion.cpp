#include "output/recording/NombreGrabacion.h"

#include <fcntl.h>
#include <unistd.h>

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
    int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return ruta;
    }
    if (errno != EEXIST) return std::unexpected(errno);
  }
  return std::unexpected(EEXIST);
}

}  // namespace travia

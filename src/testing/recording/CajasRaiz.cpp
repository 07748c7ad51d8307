/*
 * Opens a file, has EdicionMP4 list its boxes and keeps their types, with an empty list for each
 * failure.
 */
#include "testing/recording/CajasRaiz.h"

#include <fcntl.h>
#include <unistd.h>

#include "output/recording/CajasMP4.h"

namespace travia::pruebas {

std::vector<std::string> cajasRaiz(const std::filesystem::path& archivo) {
  std::vector<std::string> tipos;
  std::error_code ec;
  const auto longitud = std::filesystem::file_size(archivo, ec);
  if (ec) return tipos;
  const int fd = ::open(archivo.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return tipos;
  // The descriptor is closed before the result is checked, so both outcomes release it.
  const auto cajas = EdicionMP4::cajasArchivo(fd, longitud);
  ::close(fd);
  if (!cajas) return tipos;
  for (const auto& c : *cajas) tipos.push_back(c.tipo);
  return tipos;
}

}  // namespace travia::pruebas

#include "platform/camera/DispositivosCamara.h"

#include <cctype>

namespace travia::plataforma {

std::string nombreCodigoCamara(std::uint32_t codigo) {
  std::string nombre;
  for (int i = 0; i < 4; ++i) {
    const auto ch = static_cast<char>((codigo >> (8 * i)) & 0xffu);
    nombre.push_back(ch >= 0x20 && ch < 0x7f ? ch : '?');
  }
  return nombre;
}

bool codigoCamaraAdmitido(std::uint32_t codigo) {
  switch (static_cast<CodigoCamara>(codigo)) {
    case CodigoCamara::nv12:
    case CodigoCamara::yuyv:
    case CodigoCamara::mjpeg:
    case CodigoCamara::yu12: return true;
  }
  return false;
}

namespace {

// "pci-0000:00:14.0-usb-0:1:1.2" names interface 2 of the device at USB port
// 1; the device itself is everything before the final ".2". A PCI path has no
// interface part: its ".N" is the card's function and stays.
std::string_view sinInterfaz(std::string_view ruta) {
  if (ruta.find("-usb-") == std::string_view::npos) return ruta;
  const auto punto = ruta.rfind('.');
  const auto dosPuntos = ruta.rfind(':');
  if (punto == std::string_view::npos || dosPuntos == std::string_view::npos || punto < dosPuntos) return ruta;
  for (std::size_t i = punto + 1; i < ruta.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(ruta[i]))) return ruta;
  return ruta.substr(0, punto);
}

}  // namespace

bool mismoAparato(const DispositivoCamara& camara, std::string_view ruta) {
  if (ruta.empty()) return false;
  if (ruta.front() == '/') {
    return !camara.rutaSysfs.empty() && ruta.size() > camara.rutaSysfs.size() && ruta.starts_with(camara.rutaSysfs) &&
           ruta[camara.rutaSysfs.size()] == '/';
  }
  return !camara.rutaBus.empty() && sinInterfaz(ruta) == sinInterfaz(camara.rutaBus);
}

}  // namespace travia::plataforma

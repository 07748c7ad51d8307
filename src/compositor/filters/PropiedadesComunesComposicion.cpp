/*
 * Supplies option lists and slider rows for settings, and turns a colour key's stored sliders into
 * numbers for pixel maths. Each list is a function-local static built on its first call and
 * returned by reference, so later calls cost only the lookup.
 */
#include "compositor/filters/PropiedadesComunesComposicion.h"

#include "compositor/filters/FiltroVideoComposicion.h"

namespace travia {

namespace PropiedadesComunesComposicion {

const std::vector<std::string>& extensionesImagen() {
  static const std::vector<std::string> l{"png", "jpg", "jpeg", "bmp", "tga", "gif", "webp", "heic", "tif", "tiff"};
  return l;
}

const std::vector<std::string>& extensionesVideo() {
  static const std::vector<std::string> l{"mp4", "mov", "m4v", "mkv", "webm", "avi", "ts", "flv"};
  return l;
}

const std::vector<DescripcionAjusteCaptura>& ajusteColorClave() {
  static const std::vector<DescripcionAjusteCaptura> l{
      numeroPropComposicion("opacity", "Opacidad", 0, 1, 0.0001),
      numeroPropComposicion("contrast", "Contraste", -4, 4, 0.01),
      numeroPropComposicion("brightness", "Luminosidad", -1, 1, 0.0001),
      numeroPropComposicion("gamma", "Gamma", -1, 1, 0.0001),
  };
  return l;
}

const std::vector<std::pair<std::string, std::string>>& direcciones() {
  // "Arriba" alone is a top edge or place (crop rows, alignment); a direction
  // of movement needs its own English word.
  static const std::vector<std::pair<std::string, std::string>> l{
      {"left", "Izquierda"}, {"right", "Derecha"}, {"up", "direccion::Arriba"}, {"down", "direccion::Abajo"}};
  return l;
}

}  // namespace PropiedadesComunesComposicion

std::array<double, 3> ajusteColorClaveComposicion(const FiltroVideoComposicion& f) {
  const double c = f.num("contrast");
  const double b = f.num("brightness");
  const double g = f.num("gamma");
  // Both curves give 1 at a setting of 0, and the sign test keeps the divisors at 1 or more.
  // Contrast -1 gives 1 / 2 = 0.5 and 3 gives 4; gamma -1 gives 2 and 1 gives 0.5.
  return {c < 0 ? 1 / (1 - c) : 1 + c, b, g < 0 ? 1 - g : 1 / (1 + g)};
}

}  // namespace travia

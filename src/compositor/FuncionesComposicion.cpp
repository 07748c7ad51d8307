#include "compositor/FuncionesComposicion.h"

#include <algorithm>

#include "compositor/KernelsComposicion.h"
#include "foundation/ColorCaptura.h"

namespace travia {

using namespace plataforma;

Imagen mezclarComposicion(const Imagen& capa, const Imagen& fondo, ModoMezclaElemento modo) {
  switch (modo) {
    case ModoMezclaElemento::normal: return capa.sobre(fondo);
    case ModoMezclaElemento::aditivo: return Imagen::mezclar(ModoMezcla::suma, capa, fondo);
    case ModoMezclaElemento::pantalla: return Imagen::mezclar(ModoMezcla::pantalla, capa, fondo);
    case ModoMezclaElemento::multiplicar: return Imagen::mezclar(ModoMezcla::multiplicar, capa, fondo);
    case ModoMezclaElemento::aclarar: return Imagen::mezclar(ModoMezcla::aclarar, capa, fondo);
    case ModoMezclaElemento::oscurecer: return Imagen::mezclar(ModoMezcla::oscurecer, capa, fondo);
    case ModoMezclaElemento::sustractivo: {
      const Rect ext = fondo.extension();
      const Imagen extendida = capa.sobre(imagenColorComposicion({0, 0, 0, 0}, ext));
      const Imagen r = Imagen::aplicar(KernelsComposicion::sustraer(), ext, {extendida, fondo}, {});
      return r.esVacia() ? fondo : r;
    }
  }
  return fondo;
}

ColorRGBA ciColorComposicion(std::uint32_t argb, bool ignorarAlfa) {
  const ComponentesColor c = ColorCaptura::componentes(argb);
  return {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
          ignorarAlfa ? 1.0f : static_cast<float>(c.a)};
}

std::array<double, 3> rgbComposicion(std::uint32_t argb) {
  const ComponentesColor c = ColorCaptura::componentes(argb);
  return {c.r, c.g, c.b};
}

std::uint32_t colorDesdeABGRComposicion(std::uint32_t c) {
  return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
}

Imagen imagenColorComposicion(const ColorRGBA& color, const Rect& rect) { return Imagen::color(color).recortada(rect); }

Imagen normalizarOrigenComposicion(const Imagen& imagen) {
  const Rect e = imagen.extension();
  if (e.esInfinito() || (e.x() == 0 && e.y() == 0)) return imagen;
  return imagen.trasladada(-e.x(), -e.y());
}

Imagen conOpacidadComposicion(const Imagen& imagen, double opacidad) {
  if (opacidad >= 0.9999) return imagen;
  if (!(opacidad > 0)) return {};  // NaN draws nothing rather than garbage
  return imagen.conOpacidad(opacidad);
}

double suavizadoCubicoComposicion(double x) {
  if (!(x > 0)) return 0;
  x = std::min(x, 1.0);
  if (x < 0.5) return 4 * x * x * x;
  const double t = 2 - 2 * x;
  return 1 - t * t * t / 2;
}

}  // namespace travia

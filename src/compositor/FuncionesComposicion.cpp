/*
 * Blends a layer over a background, converts packed 32-bit colours, and crops, moves or fades
 * images. No function changes its arguments; those that move or fade hand back the given image
 * when there is nothing to do. Subtraction is the one blend mode that runs a kernel from
 * KernelsComposicion, while the others use operations of plataforma::Imagen.
 */
#include "compositor/FuncionesComposicion.h"

#include <algorithm>

#include "compositor/KernelsComposicion.h"
#include "foundation/ColorCaptura.h"

namespace travia {

plataforma::Imagen mezclarComposicion(const plataforma::Imagen& capa, const plataforma::Imagen& fondo,
                                      ModoMezclaElemento modo) {
  switch (modo) {
    case ModoMezclaElemento::normal: return capa.sobre(fondo);
    case ModoMezclaElemento::aditivo: return plataforma::Imagen::mezclar(plataforma::ModoMezcla::suma, capa, fondo);
    case ModoMezclaElemento::pantalla:
      return plataforma::Imagen::mezclar(plataforma::ModoMezcla::pantalla, capa, fondo);
    case ModoMezclaElemento::multiplicar:
      return plataforma::Imagen::mezclar(plataforma::ModoMezcla::multiplicar, capa, fondo);
    case ModoMezclaElemento::aclarar: return plataforma::Imagen::mezclar(plataforma::ModoMezcla::aclarar, capa, fondo);
    case ModoMezclaElemento::oscurecer:
      return plataforma::Imagen::mezclar(plataforma::ModoMezcla::oscurecer, capa, fondo);
    // The layer is first laid over a transparent sheet of the background's extent, so the kernel
    // reads zeros where the layer doesn't reach and leaves the background there.
    case ModoMezclaElemento::sustractivo: {
      const plataforma::Rect ext = fondo.extension();
      const plataforma::Imagen extendida = capa.sobre(imagenColorComposicion({0, 0, 0, 0}, ext));
      const plataforma::Imagen r =
          plataforma::Imagen::aplicar(KernelsComposicion::sustraer(), ext, {extendida, fondo}, {});
      return r.esVacia() ? fondo : r;
    }
  }
  return fondo;
}

plataforma::ColorRGBA ciColorComposicion(std::uint32_t argb, bool ignorarAlfa) {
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

plataforma::Imagen imagenColorComposicion(const plataforma::ColorRGBA& color, const plataforma::Rect& rect) {
  return plataforma::Imagen::color(color).recortada(rect);
}

plataforma::Imagen normalizarOrigenComposicion(const plataforma::Imagen& imagen) {
  const plataforma::Rect e = imagen.extension();
  // An infinite extent has no corner to move, so it is tested before x and y are used.
  if (e.esInfinito() || (e.x() == 0 && e.y() == 0)) return imagen;
  return imagen.trasladada(-e.x(), -e.y());
}

plataforma::Imagen conOpacidadComposicion(const plataforma::Imagen& imagen, double opacidad) {
  if (opacidad >= 0.9999) return imagen;
  if (!(opacidad > 0)) return {};  // NaN draws nothing rather than garbage
  return imagen.conOpacidad(opacidad);
}

double suavizadoCubicoComposicion(double x) {
  // Written as a negation so that NaN also ends here with 0.
  if (!(x > 0)) return 0;
  x = std::min(x, 1.0);
  // The halves meet at 0.5: 4 × 0.125 and 1 − 1 / 2 both give 0.5. At 0.75, t is 0.5 and the
  // result 0.9375.
  if (x < 0.5) return 4 * x * x * x;
  const double t = 2 - 2 * x;
  return 1 - t * t * t / 2;
}

}  // namespace travia

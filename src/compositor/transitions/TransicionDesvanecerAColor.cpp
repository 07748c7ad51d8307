/*
 * Splits the progress at the switch point into two dissolves, one ending at a solid colour and one
 * starting from it. The same clamped switch point is reported as the moment of change and used for
 * mixing, so the two agree.
 */
#include "compositor/transitions/TransicionDesvanecerAColor.h"

#include <algorithm>
#include <cmath>

#include "compositor/FuncionesComposicion.h"

namespace travia {

using plataforma::Imagen;
using plataforma::Rect;

DiccionarioAjustes TransicionDesvanecerAColor::ajustesPorDefectoTipo() {
  return {{"color", ValorAjuste::color(0xFF000000u)}, {"switch_point", ValorAjuste::numero(50)}};
}

std::vector<DescripcionAjusteCaptura> TransicionDesvanecerAColor::propiedadesTipo() {
  return {colorPropComposicion("color", "Color"), numeroPropComposicion("switch_point", "Pico de color", 0, 100, 1, "%")};
}

double TransicionDesvanecerAColor::puntoCambio() const {
  const double sp = num("switch_point") / 100;
  // NaN is tested first because std::clamp would let it through.
  return std::isnan(sp) ? 0 : std::clamp(sp, 0.0, 1.0);
}

Imagen TransicionDesvanecerAColor::mezclar(const Imagen& a, const Imagen& b, double progreso,
                                           ContextoRenderComposicion& c) {
  const Rect lienzo(0, 0, c.tamanoLienzo.ancho, c.tamanoLienzo.alto);
  const Imagen color = imagenColorComposicion(ciColorComposicion(this->color("color"), false), lienzo);
  const double sp = puntoCambio();
  const double q = std::isnan(progreso) ? 0 : std::clamp(progreso, 0.0, 1.0);
  // Each half is rescaled to 0…1: with sp = 0.25, q = 0.125 is halfway to the colour and q = 0.625
  // halfway out of it. The guards avoid dividing by zero at either end; sp = 1 shows the incoming
  // picture only at q = 1.
  const Imagen r = sp > 0 && q < sp ? Imagen::disolver(a, color, q / sp)
                                    : Imagen::disolver(color, b, sp < 1 ? (q - sp) / (1 - sp) : 1);
  return r.recortada(lienzo);
}

}  // namespace travia

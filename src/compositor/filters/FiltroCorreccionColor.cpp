/*
 * Reduces eight colour settings to six vectors of four floats, so that one kernel pass does the
 * whole correction. actualizar does the trigonometry and colour conversion when settings change;
 * aplicar only passes the stored numbers on, and returns the input if the kernel gives an empty
 * picture.
 */
#include "compositor/filters/FiltroCorreccionColor.h"

#include <cmath>
#include <numbers>

#include "compositor/FuncionesComposicion.h"
#include "compositor/filters/KernelsFiltrosComposicion.h"

namespace travia {

using plataforma::Imagen;

// Together these are neutral: exponent and factors of 1, no rotation, white to multiply and black
// to add.
DiccionarioAjustes FiltroCorreccionColor::ajustesPorDefectoTipo() {
  return {{"gamma", ValorAjuste::numero(0)},         {"contrast", ValorAjuste::numero(0)},
          {"brightness", ValorAjuste::numero(0)},    {"saturation", ValorAjuste::numero(0)},
          {"hue_shift", ValorAjuste::numero(0)},     {"opacity", ValorAjuste::numero(1)},
          {"color_multiply", ValorAjuste::color(0xFFFFFFFFu)}, {"color_add", ValorAjuste::color(0xFF000000u)}};
}

std::vector<DescripcionAjusteCaptura> FiltroCorreccionColor::propiedadesTipo() {
  return {numeroPropComposicion("gamma", "Gamma", -3, 3, 0.01),
          numeroPropComposicion("contrast", "Contraste", -4, 4, 0.01),
          numeroPropComposicion("brightness", "Luminosidad", -1, 1, 0.0001),
          numeroPropComposicion("saturation", "Saturación", -1, 5, 0.01),
          numeroPropComposicion("hue_shift", "Cambio de tonalidad", -180, 180, 0.01, "°"),
          numeroPropComposicion("opacity", "Opacidad", 0, 1, 0.0001),
          colorPropComposicion("color_multiply", "Multiplicar color"),
          colorPropComposicion("color_add", "Añadir color")};
}

void FiltroCorreccionColor::actualizar() {
  const double gamma = num("gamma");
  // The gamma setting becomes an exponent: 1 gives 1/2, which brightens, −1 gives 2, which
  // darkens, and both branches meet at 1 for 0.
  const double p[4] = {gamma < 0 ? 1 - gamma : 1 / (1 + gamma), num("contrast") + 1, num("brightness"),
                       num("saturation") + 1};
  // Rotation about the grey axis.
  const double theta = num("hue_shift") * std::numbers::pi / 180;
  const double c = std::cos(theta), s = std::sin(theta);
  const double g = (1 - c) / 3, k = s / std::numbers::sqrt3;
  // Each row sums to c + 3g = 1, so greys stay as they are. At 120° c + g and g − k are 0 and g +
  // k is 1, which sends red to green.
  const double h[3][4] = {{c + g, g - k, g + k, 0}, {g + k, c + g, g - k, 0}, {g - k, g + k, c + g, 0}};
  // Only red, green and blue are used from either colour; the fourth place of the multiply vector
  // carries the opacity instead.
  const auto mul = rgbComposicion(color("color_multiply"));
  const auto suma = rgbComposicion(color("color_add"));
  const double v[6][4] = {{p[0], p[1], p[2], p[3]},   {h[0][0], h[0][1], h[0][2], 0}, {h[1][0], h[1][1], h[1][2], 0},
                          {h[2][0], h[2][1], h[2][2], 0}, {mul[0], mul[1], mul[2], num("opacity")},
                          {suma[0], suma[1], suma[2], 0}};
  // Cleared first because actualizar runs again on every change and the kernel expects exactly
  // these 24 floats in this order.
  parametros_.clear();
  for (const auto& fila : v)
    for (double x : fila) parametros_.push_back(static_cast<float>(x));
}

Imagen FiltroCorreccionColor::aplicar(const Imagen& entrada, ContextoRenderComposicion&) {
  Imagen r = Imagen::aplicar(KernelsFiltrosComposicion::correccionColor(), entrada.extension(), {entrada}, parametros_);
  return r.esVacia() ? entrada : r;
}

}  // namespace travia

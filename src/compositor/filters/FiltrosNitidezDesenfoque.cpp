/*
 * Turns the sharpening and blur settings into image operations. In both filters actualizar copies
 * the settings into members and aplicar works from those members, so a new setting takes effect
 * once actualizar has run. A strength or radius that is not above zero hands the input back
 * untouched.
 */
#include "compositor/filters/FiltrosNitidezDesenfoque.h"

#include <algorithm>
#include <array>

namespace travia {

using plataforma::Imagen;

DiccionarioAjustes FiltroNitidez::ajustesPorDefectoTipo() { return {{"sharpness", ValorAjuste::numero(0.08)}}; }

std::vector<DescripcionAjusteCaptura> FiltroNitidez::propiedadesTipo() {
  return {numeroPropComposicion("sharpness", "Nitidez", 0, 1, 0.01)};
}

void FiltroNitidez::actualizar() { nitidez_ = num("sharpness"); }

Imagen FiltroNitidez::aplicar(const Imagen& entrada, ContextoRenderComposicion&) {
  // Written as a negated comparison so that NaN, like zero and negatives, returns the input.
  if (!(nitidez_ > 0)) return entrada;
  const auto x = static_cast<float>(std::min(nitidez_, 1.0));
  // At x = 0.08 the centre weighs 1.64 and the eight neighbours −0.08 each: 1.64 − 0.64 = 1, so
  // flat areas keep their value.
  const std::array<float, 9> pesos{-x, -x, -x, -x, 1 + 8 * x, -x, -x, -x, -x};
  const Imagen r = entrada.fijadaAExtension().convolucion3x3(pesos, 0).recortada(entrada.extension());
  return r.esVacia() ? entrada : r;
}

DiccionarioAjustes FiltroDesenfoqueVideo::ajustesPorDefectoTipo() {
  return {{"tipo", ValorAjuste::texto("gaussiano")}, {"radio", ValorAjuste::numero(5)}};
}

std::vector<DescripcionAjusteCaptura> FiltroDesenfoqueVideo::propiedadesTipo() {
  return {listaPropComposicion("tipo", "Tipo", {{"gaussiano", "Gaussiano"}, {"caja", "Caja"}, {"pixelado", "Pixelado"}}),
          numeroPropComposicion("radio", "Radio", 0, 100, 0.5, "px")};
}

void FiltroDesenfoqueVideo::actualizar() {
  const std::string t = texto("tipo");
  // Any unknown text falls back to gaussian.
  tipo_ = t == "caja" ? Tipo::caja : t == "pixelado" ? Tipo::pixelado : Tipo::gaussiano;
  radio_ = std::max(num("radio"), 0.0);
}

Imagen FiltroDesenfoqueVideo::aplicar(const Imagen& entrada, ContextoRenderComposicion&) {
  if (!(radio_ > 0)) return entrada;
  const Imagen fijada = entrada.fijadaAExtension();
  Imagen r;
  switch (tipo_) {
    case Tipo::caja:
      r = fijada.desenfoqueCaja(radio_);
      break;
    case Tipo::pixelado:
      // Cells anchored at the picture's bottom-left corner.
      r = fijada.pixelada(std::max(radio_, 1.0), 0, 0);
      break;
    case Tipo::gaussiano:
      r = fijada.desenfoqueGaussiano(radio_);
      break;
  }
  r = r.recortada(entrada.extension());
  // An empty result gives way to the input, so the picture does not vanish.
  return r.esVacia() ? entrada : r;
}

}  // namespace travia

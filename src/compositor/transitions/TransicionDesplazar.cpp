/*
 * Pushes the outgoing picture off the canvas with the incoming one attached to its trailing edge.
 * It shares the direction vector and easing of the swipe transition.
 */
#include "compositor/transitions/TransicionDesplazar.h"

#include "compositor/FuncionesComposicion.h"
#include "compositor/filters/PropiedadesComunesComposicion.h"
#include "compositor/transitions/TransicionDeslizar.h"

namespace travia {

using plataforma::Imagen;
using plataforma::Rect;

DiccionarioAjustes TransicionDesplazar::ajustesPorDefectoTipo() { return {{"direction", ValorAjuste::texto("left")}}; }

std::vector<DescripcionAjusteCaptura> TransicionDesplazar::propiedadesTipo() {
  return {listaPropComposicion("direction", "Dirección", PropiedadesComunesComposicion::direcciones())};
}

Imagen TransicionDesplazar::mezclar(const Imagen& a, const Imagen& b, double progreso, ContextoRenderComposicion& c) {
  const double s = suavizadoCubicoComposicion(progreso);
  const auto [dx, dy] = direccionTransicion(texto("direction"));
  const double w = c.tamanoLienzo.ancho, h = c.tamanoLienzo.alto;
  const Rect lienzo(0, 0, w, h);
  const Imagen sale = a.trasladada(s * dx * w, s * dy * h);
  // The two offsets always differ by exactly one canvas along the direction, so the edges meet.
  // Going left at width 1920 with s = 0.25, the outgoing picture is at -480 and the incoming one
  // at +1440.
  const Imagen entra = b.trasladada((s - 1) * dx * w, (s - 1) * dy * h);
  return entra.sobre(sale).sobre(imagenColorComposicion({0, 0, 0, 0}, lienzo)).recortada(lienzo);
}

}  // namespace travia

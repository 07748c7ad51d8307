/*
 * Slides one picture across the other, which stays still underneath. The direction setting becomes
 * a unit vector, the eased progress scales it by the canvas size, and the result is cropped to the
 * canvas because the moving picture ends up outside it.
 */
#include "compositor/transitions/TransicionDeslizar.h"

#include "compositor/FuncionesComposicion.h"
#include "compositor/filters/PropiedadesComunesComposicion.h"

namespace travia {

using plataforma::Imagen;
using plataforma::Rect;

DireccionTransicion direccionTransicion(const std::string& d) {
  if (d == "right") return {1, 0};
  if (d == "up") return {0, 1};
  if (d == "down") return {0, -1};
  return {-1, 0};
}

DiccionarioAjustes TransicionDeslizar::ajustesPorDefectoTipo() {
  return {{"direction", ValorAjuste::texto("left")}, {"swipe_in", ValorAjuste::booleano(false)}};
}

std::vector<DescripcionAjusteCaptura> TransicionDeslizar::propiedadesTipo() {
  return {listaPropComposicion("direction", "Dirección", PropiedadesComunesComposicion::direcciones()),
          casillaPropComposicion("swipe_in", "Deslizar hacia adentro")};
}

Imagen TransicionDeslizar::mezclar(const Imagen& a, const Imagen& b, double progreso, ContextoRenderComposicion& c) {
  const double s = suavizadoCubicoComposicion(progreso);
  const auto [dx, dy] = direccionTransicion(texto("direction"));
  const double w = c.tamanoLienzo.ancho, h = c.tamanoLienzo.alto;
  // The incoming picture starts a full canvas behind the direction and lands at 0. Going left on a
  // 1920-wide canvas with s = 0.25, it sits at x = +1440, whereas the outgoing one would be at
  // -480.
  const Imagen r = booleano("swipe_in") ? b.trasladada(-dx * w * (1 - s), -dy * h * (1 - s)).sobre(a)
                                        : a.trasladada(dx * w * s, dy * h * s).sobre(b);
  return r.recortada(Rect(0, 0, w, h));
}

}  // namespace travia

/*
 * Computes the scale that fits content into a box from two ratios, box width over content width
 * and box height over content height, which each mode combines in its own way.
 */
#include "foundation/EnumeracionesElemento.h"

#include <algorithm>

namespace travia {

std::optional<FactoresCaja> factoresCaja(TipoAjusteCaja tipo, double w, double h, double bw, double bh) {
  // Written so that NaN sizes also fall out here.
  if (tipo == TipoAjusteCaja::ninguno || !(w > 0) || !(h > 0)) return std::nullopt;
  const double rx = bw / w;
  const double ry = bh / h;
  auto uniforme = [](double s) { return FactoresCaja{s, s}; };
  switch (tipo) {
    case TipoAjusteCaja::estirar: return FactoresCaja{rx, ry};
    // The smaller ratio keeps both sides inside the box; the larger one, below, leaves no gap.
    case TipoAjusteCaja::escalarDentro: return uniforme(std::min(rx, ry));
    case TipoAjusteCaja::escalarCubrir: return uniforme(std::max(rx, ry));
    case TipoAjusteCaja::soloAncho: return uniforme(rx);
    case TipoAjusteCaja::soloAlto: return uniforme(ry);
    // The extra 1.0 caps the scale, so small content is not enlarged.
    case TipoAjusteCaja::soloTamanoMaximo: return uniforme(std::min({rx, ry, 1.0}));
    case TipoAjusteCaja::centrar: return uniforme(1);
    case TipoAjusteCaja::ninguno: break;
  }
  return std::nullopt;
}

}  // namespace travia

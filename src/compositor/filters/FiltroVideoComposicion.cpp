/*
 * A filter that does not override aplicar returns its input unchanged.
 */
#include "compositor/filters/FiltroVideoComposicion.h"

namespace travia {

plataforma::Imagen FiltroVideoComposicion::aplicar(const plataforma::Imagen& entrada, ContextoRenderComposicion&) {
  return entrada;
}

}  // namespace travia

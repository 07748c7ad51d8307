/*
 * Supplies the default mix, which shows the incoming picture whatever the progress.
 */
#include "compositor/transitions/TransicionRender.h"

namespace travia {

plataforma::Imagen TransicionRender::mezclar(const plataforma::Imagen&, const plataforma::Imagen& b, double,
                                             ContextoRenderComposicion&) {
  return b;
}

}  // namespace travia

/*
 * Blends the two pictures by the clamped progress, cropping to the union of their extents, so the
 * canvas size plays no part.
 */
#include "compositor/transitions/TransicionDesvanecer.h"

#include <algorithm>

namespace travia {

plataforma::Imagen TransicionDesvanecer::mezclar(const plataforma::Imagen& a, const plataforma::Imagen& b,
                                                 double progreso, ContextoRenderComposicion&) {
  const double t = std::clamp(progreso, 0.0, 1.0);
  return plataforma::Imagen::disolver(a, b, t).recortada(a.extension().union_(b.extension()));
}

}  // namespace travia

/*
 * Names a canvas through T; a value other than horizontal gets the vertical name.
 */
#include "foundation/Orientacion.h"

#include "foundation/Idioma.h"

namespace travia {

std::string nombreLienzo(Orientacion orientacion) {
  return orientacion == Orientacion::horizontal ? T("Lienzo horizontal") : T("Lienzo vertical");
}

}  // namespace travia

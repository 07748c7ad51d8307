#include "audio/capture/ModoCanalesCaptura.h"

#include <cmath>
#include <limits>

namespace travia {

namespace {

// A hand-edited "inf" or "1e30" must not reach an integer conversion, which
// would be undefined; such a channel reads as the first.
int canalDe(double valor) {
  const double entero = std::trunc(valor);
  if (!std::isfinite(entero) || entero < 1 || entero > std::numeric_limits<int>::max()) return 1;
  return static_cast<int>(entero);
}

}  // namespace

ModoCanalesCaptura ModoCanalesCaptura::desdeAjustes(const DiccionarioAjustes& ajustes) {
  const int numero = canalDe(numeroCaptura(ajustes, "canal", 1));
  const std::string canales = textoCaptura(ajustes, "canales", "automatico");
  if (canales == "mono") return mono();
  if (canales == "mezcla") return mezcla();
  if (canales == "canal") return canal(numero);
  if (canales == "par") return par(numero);
  return automatico();
}

}  // namespace travia

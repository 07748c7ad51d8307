// libFuzzer target: any .cube text an operator's file may hold reaches the
// table reader; whatever it accepts must hold exactly the announced entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "compositor/filters/LectorCube.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
  const auto tabla = travia::leerTextoCube(std::string_view(reinterpret_cast<const char*>(datos), n));
  if (tabla) {
    const auto lado = static_cast<std::size_t>(tabla->lado);
    if (tabla->lado < 2 || tabla->lado > travia::kLadoMaximoLUT || tabla->datos.size() != lado * lado * lado * 4)
      std::abort();
  }
  return 0;
}

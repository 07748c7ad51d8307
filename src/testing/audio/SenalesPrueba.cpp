/*
 * Fills a vector with alternating signs: n = 3 and pico = 0.5 give 0.5, -0.5, 0.5.
 */
#include "testing/audio/SenalesPrueba.h"

namespace travia::pruebas {

std::vector<float> ondaCuadrada(std::size_t n, float pico) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = i % 2 == 0 ? pico : -pico;
  return x;
}

}  // namespace travia::pruebas

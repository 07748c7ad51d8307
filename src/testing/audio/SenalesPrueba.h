#pragma once

#include <cstddef>
#include <vector>

namespace travia::pruebas {

// A square wave of the given peak: its level is the same on every sample, so
// a dynamics filter's gain can be read off sample by sample as output over
// input.
// Thread: any thread.
std::vector<float> ondaCuadrada(std::size_t n, float pico);

}  // namespace travia::pruebas

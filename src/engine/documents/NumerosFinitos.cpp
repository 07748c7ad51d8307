/*
 * Walks a JSON tree depth first, stopping at the first NaN or infinity; integers, strings,
 * booleans and nulls pass.
 */
#include "engine/documents/NumerosFinitos.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace travia {

bool todosFinitos(const nlohmann::json& arbol) {
  if (arbol.is_number_float()) return std::isfinite(arbol.get<double>());
  if (!arbol.is_structured()) return true;
  for (const auto& hijo : arbol) {
    if (!todosFinitos(hijo)) return false;
  }
  return true;
}

}  // namespace travia

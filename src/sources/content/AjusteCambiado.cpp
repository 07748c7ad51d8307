/*
 * Looks one key up in both dictionaries without inserting it; a key missing from both counts as
 * unchanged.
 */
#include "sources/content/AjusteCambiado.h"

#include <string>

namespace travia {

bool ajusteCambiado(const DiccionarioAjustes& a, const DiccionarioAjustes& b, std::string_view clave) {
  const auto x = a.find(std::string(clave));
  const auto y = b.find(std::string(clave));
  if ((x == a.end()) != (y == b.end())) return true;
  return x != a.end() && !(x->second == y->second);
}

}  // namespace travia

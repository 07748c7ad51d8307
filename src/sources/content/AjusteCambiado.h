#pragma once

#include <string_view>

#include "foundation/ValorAjuste.h"

namespace travia {

// Whether a setting differs between two dictionaries; a key present on one
// side only counts as changed.
// Thread: any thread.
bool ajusteCambiado(const DiccionarioAjustes& a, const DiccionarioAjustes& b, std::string_view clave);

}  // namespace travia

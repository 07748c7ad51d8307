#pragma once

#include <vector>

#include "foundation/DescripcionAjusteCaptura.h"

namespace travia {

// The sound server's inputs that are not the monitor of an output, in its
// order: the value is the input's name (what `dispositivo` stores), the label
// its description. Empty without a server.
// Thread: any thread but the sound thread.
std::vector<OpcionAjusteCaptura> opcionesMicrofonos();

}  // namespace travia

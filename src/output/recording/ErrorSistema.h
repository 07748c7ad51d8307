#pragma once

#include <string>

namespace travia {

// The operator's words for the system errors a recording or its folder meets; the system's own text for the
// rest. Thread: any.
std::string textoErrorSistema(int numero);

}  // namespace travia

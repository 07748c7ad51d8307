#pragma once

#include <string>

namespace travia {

// A new random (version 4) UUID as upper-case text with hyphens, the form the
// saved documents use for identities. Thread: any thread.
std::string nuevoUuidTexto();

}  // namespace travia

#pragma once

#include <string>
#include <string_view>

namespace travia::plataforma {

// Canonically equivalent texts ("é" precomposed or as "e" + combining accent)
// must compare equal wherever settings are matched, so comparisons go through
// NFC. Invalid UTF-8 is compared byte for byte rather than rejected, because
// the callers have no way to report it.
// Thread: any thread.
bool textosEquivalentes(std::string_view a, std::string_view b);

// Full Unicode lower-casing (so "ESPAÑOL" becomes "español"), independent of
// the process locale. Invalid UTF-8 comes back unchanged.
// Thread: any thread.
std::string minusculas(std::string_view texto);

}  // namespace travia::plataforma

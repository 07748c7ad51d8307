#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace travia::plataforma {

// The font families installed for this user, as the font picker offers them:
// each once, in alphabetical order regardless of letter case, without the
// hidden ones whose names begin with ".".
// Thread: any thread.
std::vector<std::string> familiasTipograficas();

// The installed family that fontconfig draws for a request of `familia`:
// the family itself when it is installed, else its substitute; for a
// generic name such as "sans-serif", the machine's family of that kind.
// Empty when fontconfig offers none.
// Thread: any thread.
std::string familiaDibujada(std::string_view familia);

}  // namespace travia::plataforma

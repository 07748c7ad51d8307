#pragma once

#include <string>
#include <vector>

namespace travia::plataforma {

// The font families installed for this user, as the font picker offers them:
// each once, in alphabetical order regardless of letter case, without the
// hidden ones whose names begin with ".".
// Thread: any thread.
std::vector<std::string> familiasTipograficas();

}  // namespace travia::plataforma

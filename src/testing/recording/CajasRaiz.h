#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace travia::pruebas {

// The top-level box types of an MP4 or QuickTime file, in order, as far as they can be read (a box cut short
// by the end of the file is the last one); empty when the file cannot be read. A finished plain recording
// holds "moov" and no "moof".
std::vector<std::string> cajasRaiz(const std::filesystem::path& archivo);

}  // namespace travia::pruebas

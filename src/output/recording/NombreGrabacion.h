#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace travia {

// Creates, empty and exclusively, the first free file among "base.ext",
// "base (2).ext", "base (3).ext"…, so that two recorders started in the same
// second never share a file. The error is the errno of the first failure that
// is not an existing name.
// Thread: any thread; concurrent callers get distinct files.
std::expected<std::filesystem::path, int> crearArchivoLibre(const std::filesystem::path& carpeta,
                                                            std::string_view base, std::string_view extension);

}  // namespace travia

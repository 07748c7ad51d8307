#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace travia {

// Sorts file names as the file browser lists them (case-insensitive, numbers
// by value, the user's locale); names that compare level keep their order.
// Thread: any thread.
void ordenarNombresArchivo(std::vector<std::string>& nombres);

// The files of one folder (no recursion) whose lower-cased extension is one
// of `extensiones`, in file-name order, each joined to the folder path.
// Nothing when the folder cannot be read.
// Thread: any thread.
std::vector<std::string> archivosDeCarpeta(const std::string& carpeta, std::span<const std::string_view> extensiones);

// The lower-cased extension of a path, without the dot.
std::string extensionMinuscula(std::string_view ruta);

}  // namespace travia

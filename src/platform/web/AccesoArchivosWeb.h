#pragma once

#include <filesystem>
#include <optional>

namespace travia::plataforma {

// Whether a page may read `pedido`: only when it was loaded from a local file
// (`carpeta` is that file's folder, none for an address) and the path, with
// its links and ".." resolved, lies inside that folder.
// Thread: any thread.
bool lecturaArchivoPermitida(const std::optional<std::filesystem::path>& carpeta, const std::filesystem::path& pedido);

}  // namespace travia::plataforma

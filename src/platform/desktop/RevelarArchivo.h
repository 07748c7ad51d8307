#pragma once

#include <chrono>
#include <filesystem>

namespace travia::plataforma {

// How a finished file was shown to the user.
enum class RevelacionArchivo { seleccionado, carpetaAbierta, ninguna };

// Shows the file selected in the desktop's file browser, through the session bus's
// org.freedesktop.FileManager1.ShowItems; when no file browser answers within `espera`, opens the folder
// that holds it with the desktop's default handler instead.
// Thread: any thread but the main queue (checked in debug builds): it blocks on the session bus for up to
// `espera`.
RevelacionArchivo revelarArchivo(const std::filesystem::path& archivo,
                                 std::chrono::milliseconds espera = std::chrono::seconds(2));

}  // namespace travia::plataforma

#pragma once

#include <chrono>
#include <filesystem>
#include <vector>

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
// As revelarArchivo, for several files at once: the browser is asked once to show them all (each canvas's
// file of one recording); without a browser each folder that holds any of them is opened.
RevelacionArchivo revelarArchivos(const std::vector<std::filesystem::path>& archivos,
                                  std::chrono::milliseconds espera = std::chrono::seconds(2));

// Opens a local folder or file with the desktop's default program for its type (its registered handler, as
// the desktop's mimeapps.list and .desktop files say); false when no program is registered for it or it
// could not be started. Unlike handing the path to an opener command, a missing handler is reported here.
// Thread: any thread; it starts the program and does not wait for it (it may tell the session bus of the
// launch, as desktops expect).
bool abrirConProgramaPredeterminado(const std::filesystem::path& ruta);

}  // namespace travia::plataforma

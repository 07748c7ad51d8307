#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace travia::plataforma {

// Renames `desde` over `hacia`; returns 0 or the errno of the failure. The
// default is rename(2); tests pass one that fails.
using Renombrar = std::function<int(const std::filesystem::path& desde, const std::filesystem::path& hacia)>;

// Replaces the file at `ruta` with `contenido` so that a reader, a crash or a
// full disk sees either the whole old file or the whole new one: a temporary
// with a unique name in the same folder, write, fsync, rename over the old
// file, fsync the folder. A replaced file keeps its permission bits; a new one
// gets 0666 less the umask. On any failure the old file is untouched, the
// temporary is removed, and the error text says which step failed and why.
// A failed fsync of the folder after the rename is not reported: the new
// content is in place by then and reporting it as lost would be false.
// Thread: any thread (different paths; the same path from two threads gives
// whichever rename comes last).
std::expected<void, std::string> escribirAtomico(const std::filesystem::path& ruta, std::string_view contenido,
                                                 const Renombrar& renombrar = {});

// Creates a folder and every missing parent. An existing folder is fine; an
// existing file in the way is an error. Thread: any thread.
std::expected<void, std::string> crearCarpetas(const std::filesystem::path& carpeta);

// The user's home: $HOME when it is an absolute path, else the password
// database's entry. Variables come from the environment snapshot (Entorno).
// Thread: any thread.
std::filesystem::path carpetaPersonal();

// $XDG_DATA_HOME when it is an absolute path (the base-directory rules ignore a
// relative one), else ~/.local/share. Thread: any thread.
std::filesystem::path carpetaDatosUsuario();

// The user's videos folder: XDG_VIDEOS_DIR from $XDG_CONFIG_HOME/user-dirs.dirs
// (~/.config when unset or relative), else ~/Videos. Thread: any thread.
std::filesystem::path carpetaVideosUsuario();

// The value of `clave` (e.g. "XDG_VIDEOS_DIR") in the text of a user-dirs.dirs
// file: the last line `CLAVE="valor"` wins; "$HOME" at the start expands to
// `personal`; a backslash escapes the next character; comments and other keys
// are skipped. A value that is not an absolute path after expansion, or a line
// without its closing quote, gives nothing. Thread: any thread.
std::optional<std::filesystem::path> leerCarpetaUsuario(std::string_view contenido, std::string_view clave,
                                                        const std::filesystem::path& personal);

}  // namespace travia::plataforma

/*
 * Replaces files atomically, creates folders and works out where the user's home, data and videos
 * live. A write goes to a hidden temporary beside the target, which takes the target's name only
 * once its bytes and permissions are on disk. The folder lookups share one rule: a variable counts
 * only when it holds an absolute path, otherwise the next source is tried, down to a fixed
 * default. The videos lookup also parses the user-dirs.dirs text.
 */
#include "platform/files/Archivos.h"

#include "platform/files/Descriptor.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/core.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/env/Entorno.h"

namespace travia::plataforma {
namespace {

std::string descripcion(int error) { return std::generic_category().message(error); }

// The umask without changing it (umask(2) can only read by writing, which would
// race with other threads creating files).
mode_t umaskActual() {
  std::ifstream estado("/proc/self/status");
  std::string linea;
  while (std::getline(estado, linea)) {
    // The value is octal and follows the six characters of "Umask:"; strtoul skips the blank
    // between them. 022 stands in when the line cannot be found.
    if (linea.starts_with("Umask:")) return static_cast<mode_t>(std::strtoul(linea.c_str() + 6, nullptr, 8));
  }
  return 022;
}

int renombrarPosix(const std::filesystem::path& desde, const std::filesystem::path& hacia) {
  return ::rename(desde.c_str(), hacia.c_str()) == 0 ? 0 : errno;
}

void sincronizarCarpeta(const std::filesystem::path& carpeta) {
  const int fd = ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failure here is dropped because the rename has already happened.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::optional<std::filesystem::path> rutaAbsoluta(std::string_view nombre) {
  const auto valor = Entorno::leer(nombre);
  if (!valor || valor->empty()) return std::nullopt;
  std::filesystem::path ruta(*valor);
  if (!ruta.is_absolute()) return std::nullopt;
  return ruta;
}

}  // namespace

std::expected<void, std::string> escribirAtomico(const std::filesystem::path& ruta, std::string_view contenido,
                                                 const Renombrar& renombrar) {
  // The error number comes in as an argument, so errno is read at the call, before the close and
  // unlink in abandonar can change it.
  auto fallo = [&](std::string_view paso, int error) -> std::expected<void, std::string> {
    return std::unexpected(fmt::format("No se pudo guardar «{}»: {} ({}).", ruta.string(), paso, descripcion(error)));
  };
  if (!ruta.has_filename()) return fallo("la ruta no nombra un archivo", EINVAL);
  std::filesystem::path carpeta = ruta.parent_path();
  // A bare name such as "x.json" has an empty parent, which open(2) would reject when the folder
  // is synced.
  if (carpeta.empty()) carpeta = ".";

  // For "datos/perfil.json" this gives "datos/.perfil.json.XXXXXX". Staying in the target's folder
  // keeps the rename within one file system, where it can be atomic.
  std::string plantilla = (carpeta / ("." + ruta.filename().string() + ".XXXXXX")).string();
  // mkostemp writes the chosen name over the X's, so it needs a writable, null-terminated buffer.
  std::vector<char> nombreTemporal(plantilla.begin(), plantilla.end());
  nombreTemporal.push_back('\0');
  int fd = ::mkostemp(nombreTemporal.data(), O_CLOEXEC);
  if (fd < 0) return fallo("no se pudo crear el archivo temporal", errno);
  const std::filesystem::path temporal(nombreTemporal.data());

  // From here every failure closes and removes the temporary.
  auto abandonar = [&](std::string_view paso, int error) {
    if (fd >= 0) ::close(fd);
    ::unlink(temporal.c_str());
    return fallo(paso, error);
  };

  struct stat anterior{};
  // fchmod ignores the umask, so a new file has it taken off by hand: 0666 less 022 gives 0644.
  // Without this step the file would keep the 0600 that mkostemp gives.
  const mode_t modo = ::stat(ruta.c_str(), &anterior) == 0 && S_ISREG(anterior.st_mode)
                          ? (anterior.st_mode & 07777)
                          : (0666 & ~umaskActual());
  if (::fchmod(fd, modo) != 0) return abandonar("no se pudieron fijar los permisos", errno);

  if (const int e = escribirTodo(fd, contenido.data(), contenido.size()); e != 0) {
    return abandonar("falló la escritura", e);
  }
  // Must come before the rename: otherwise a crash could leave the final name pointing at content
  // that never reached the disk.
  if (::fsync(fd) != 0) return abandonar("falló la sincronización con el disco", errno);
  const int cierre = ::close(fd);
  // Cleared before the result is checked, so that abandonar does not close the same number again,
  // which another thread may have been given by then.
  fd = -1;
  if (cierre != 0) return abandonar("falló el cierre del archivo", errno);

  const int error = renombrar ? renombrar(temporal, ruta) : renombrarPosix(temporal, ruta);
  if (error != 0) return abandonar("no se pudo reemplazar el archivo", error);
  sincronizarCarpeta(carpeta);
  return {};
}

std::expected<void, std::string> crearCarpetas(const std::filesystem::path& carpeta) {
  std::error_code error;
  std::filesystem::create_directories(carpeta, error);
  // Asks again whether a folder is really there, so a plain file at that path ends as
  // not_a_directory even if create_directories raised no error.
  if (!error && !std::filesystem::is_directory(carpeta, error)) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  if (error) {
    return std::unexpected(fmt::format("No se pudo crear la carpeta «{}» ({}).", carpeta.string(), error.message()));
  }
  return {};
}

std::filesystem::path carpetaPersonal() {
  if (auto personal = rutaAbsoluta("HOME")) return *personal;
  // Holds the strings that entrada's pointers refer to, so it must outlive the use of pw_dir. A
  // zero return with a null resultado means the user has no entry.
  std::vector<char> memoria(16384);
  passwd entrada{};
  passwd* resultado = nullptr;
  if (::getpwuid_r(::getuid(), &entrada, memoria.data(), memoria.size(), &resultado) == 0 && resultado != nullptr &&
      resultado->pw_dir != nullptr) {
    return resultado->pw_dir;
  }
  return "/";
}

std::filesystem::path carpetaDatosUsuario() {
  if (auto datos = rutaAbsoluta("XDG_DATA_HOME")) return *datos;
  return carpetaPersonal() / ".local" / "share";
}

std::filesystem::path carpetaVideosUsuario() {
  const std::filesystem::path personal = carpetaPersonal();
  const std::filesystem::path configuracion = rutaAbsoluta("XDG_CONFIG_HOME").value_or(personal / ".config");
  std::ifstream archivo(configuracion / "user-dirs.dirs");
  if (archivo) {
    std::stringstream texto;
    texto << archivo.rdbuf();
    if (auto videos = leerCarpetaUsuario(texto.str(), "XDG_VIDEOS_DIR", personal)) return *videos;
  }
  return personal / "Videos";
}

std::optional<std::filesystem::path> leerCarpetaUsuario(std::string_view contenido, std::string_view clave,
                                                        const std::filesystem::path& personal) {
  auto saltarEspacios = [](std::string_view& texto) {
    while (!texto.empty() && (texto.front() == ' ' || texto.front() == '\t')) texto.remove_prefix(1);
  };
  std::optional<std::filesystem::path> resultado;
  while (!contenido.empty()) {
    // The last line may lack a newline: find then gives npos, which is cut to the size, and the
    // second min keeps remove_prefix within the text.
    const std::size_t fin = std::min(contenido.find('\n'), contenido.size());
    std::string_view linea = contenido.substr(0, fin);
    contenido.remove_prefix(std::min(fin + 1, contenido.size()));

    saltarEspacios(linea);
    if (!linea.starts_with(clave)) continue;
    linea.remove_prefix(clave.size());
    saltarEspacios(linea);
    if (!linea.starts_with('=')) continue;  // another key that starts the same way
    linea.remove_prefix(1);
    saltarEspacios(linea);
    if (!linea.starts_with('"')) {
      // A malformed later line also cancels an earlier good one, since the last line for the key
      // decides.
      resultado.reset();
      continue;
    }
    linea.remove_prefix(1);

    std::string valor;
    // Expands only when the name ends there: "$HOME/Clips" does, while "$HOMEVideos" stays literal
    // and is later rejected as relative.
    if (linea.starts_with("$HOME") && (linea.size() == 5 || linea[5] == '/' || linea[5] == '"')) {
      valor = personal.string();
      linea.remove_prefix(5);
    }
    bool cerrada = false;
    for (std::size_t i = 0; i < linea.size(); ++i) {
      // Takes the next character as it is, so \" adds a quote instead of ending the value. A lone
      // backslash at the end of the line is kept.
      if (linea[i] == '\\' && i + 1 < linea.size()) {
        valor += linea[++i];
      } else if (linea[i] == '"') {
        cerrada = true;
        break;
      } else {
        valor += linea[i];
      }
    }
    std::filesystem::path ruta(valor);
    if (cerrada && ruta.is_absolute()) {
      // Normalised by text alone, without touching the disk: "/home/ana/./Clips" becomes
      // "/home/ana/Clips".
      resultado = ruta.lexically_normal();
    } else {
      resultado.reset();
    }
  }
  return resultado;
}

}  // namespace travia::plataforma

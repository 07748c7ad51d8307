#include "foundation/documents/ArchivoDocumento.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "foundation/Idioma.h"
#include "platform/files/Archivos.h"
#include "platform/files/Descriptor.h"

namespace travia {

namespace {

// Far above any real show; a larger file is treated as damaged rather than read into memory.
constexpr off_t kTamanoMaximo = off_t{256} << 20;

// The deepest real document nests a handful of levels; this leaves room for settings values and more.
constexpr int kProfundidadMaxima = 64;

struct Marca {
  std::filesystem::path aparte;  // where the unreadable file goes at the next save
  bool avisado = false;
};

std::mutex cerrojoMarcas;
std::map<std::filesystem::path, Marca> marcas;

std::filesystem::path clave(const std::filesystem::path& archivo) {
  std::error_code ec;
  auto absoluta = std::filesystem::absolute(archivo, ec);
  return (ec ? archivo : absoluta).lexically_normal();
}

std::filesystem::path nombreAparte(const std::filesystem::path& archivo) {
  const std::time_t ahora = std::time(nullptr);
  std::tm local{};
  localtime_r(&ahora, &local);
  char sello[32];
  std::strftime(sello, sizeof sello, "%Y%m%d-%H%M%S", &local);
  return archivo.parent_path() / fmt::format("{}.ilegible-{}", archivo.filename().string(), sello);
}

// A free name next to the planned one, so an earlier copy kept aside is never replaced either.
std::filesystem::path libre(const std::filesystem::path& deseado) {
  std::error_code ec;
  if (!std::filesystem::exists(deseado, ec)) return deseado;
  for (int n = 2;; ++n) {
    auto otro = deseado;
    otro += fmt::format("-{}", n);
    if (!std::filesystem::exists(otro, ec)) return otro;
  }
}

void marcar(const std::filesystem::path& archivo) {
  std::lock_guard bloqueo(cerrojoMarcas);
  auto [it, nueva] = marcas.try_emplace(clave(archivo));
  if (nueva) it->second.aparte = nombreAparte(clave(archivo));
}

plataforma::Renombrar renombrarPrueba;  // guarded by cerrojoMarcas
std::vector<Redaccion> correcciones;    // guarded by cerrojoMarcas

// A pipe, folder or device where a document belongs: opening a pipe blocks until someone writes to it, so it
// is never opened; the operator is told, and saves leave it alone (escribirDocumento).
bool noEsArchivo(const std::filesystem::path& archivo) {
  std::error_code ec;
  const auto estado = std::filesystem::status(archivo, ec);
  return !ec && std::filesystem::exists(estado) && !std::filesystem::is_regular_file(estado);
}

void avisarNoEsArchivo(const std::filesystem::path& archivo) {
  avisarSobreDocumento([nombre = archivo.filename().string()] {
    return T("«{0}» no es un archivo: se usan los valores iniciales y no se guardará encima.", nombre);
  });
}

}  // namespace

void renombrarDocumentosCon(plataforma::Renombrar renombrar) {
  std::lock_guard bloqueo(cerrojoMarcas);
  renombrarPrueba = std::move(renombrar);
}

std::optional<std::string> leerDocumento(const std::filesystem::path& archivo) {
  if (noEsArchivo(archivo)) {
    avisarNoEsArchivo(archivo);
    return std::nullopt;
  }
  // Without blocking, for one that became a pipe since the look above.
  auto fd = plataforma::Descriptor::abrir(archivo, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!fd) {
    // Present but unreadable (no permission, a broken medium): whatever it holds must survive a save.
    if (fd.error() != ENOENT && fd.error() != ENOTDIR) marcar(archivo);
    return std::nullopt;
  }
  std::string bytes;
  bool bien = true;
  const auto estado = fd->estado();
  if (estado && !estado->regular) {
    fd->cerrar();
    avisarNoEsArchivo(archivo);
    return std::nullopt;
  }
  if (!estado || estado->tamano > kTamanoMaximo) {
    bien = false;
  } else {
    bytes.reserve(static_cast<std::size_t>(estado->tamano));
    char bloque[65536];
    for (;;) {
      const auto n = plataforma::leerAlgo(fd->fd(), bloque, sizeof bloque);
      if (n == 0) break;
      if (n < 0) {
        bien = false;
        break;
      }
      bytes.append(bloque, static_cast<std::size_t>(n));
      if (bytes.size() > static_cast<std::size_t>(kTamanoMaximo)) {
        bien = false;
        break;
      }
    }
  }
  fd->cerrar();
  if (!bien) {
    marcar(archivo);
    return std::nullopt;
  }
  return bytes;
}

void marcarDocumentoIlegible(const std::filesystem::path& archivo) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(archivo, ec) && std::filesystem::file_size(archivo, ec) == 0 && !ec) return;
  marcar(archivo);
}

bool escribirDocumento(const std::filesystem::path& archivo, std::string_view bytes) {
  // Neither written into nor replaced: whatever stands there was put there on purpose.
  if (noEsArchivo(archivo)) return false;
  {
    std::lock_guard bloqueo(cerrojoMarcas);
    auto it = marcas.find(clave(archivo));
    if (it != marcas.end()) {
      std::error_code ec;
      if (std::filesystem::exists(archivo, ec)) {
        std::filesystem::rename(archivo, libre(it->second.aparte), ec);
        // Could not keep it aside: better no save than losing the operator's old file.
        if (ec) return false;
      }
      marcas.erase(it);
    }
  }
  plataforma::Renombrar renombrar;
  {
    std::lock_guard bloqueo(cerrojoMarcas);
    renombrar = renombrarPrueba;
  }
  return plataforma::escribirAtomico(archivo, bytes, renombrar).has_value();
}

nlohmann::json analizarDocumento(std::string_view bytes) {
  bool demasiadoHondo = false;
  auto vigilar = [&](int profundidad, nlohmann::json::parse_event_t, nlohmann::json&) {
    if (profundidad > kProfundidadMaxima) demasiadoHondo = true;
    return !demasiadoHondo;
  };
  auto arbol = nlohmann::json::parse(bytes.begin(), bytes.end(), vigilar, /*allow_exceptions=*/false);
  if (demasiadoHondo) return nlohmann::json(nlohmann::json::value_t::discarded);
  return arbol;
}

std::string textoDocumento(const nlohmann::json& documento) {
  // nlohmann's object is an ordered map by key, so every level comes out sorted by member name; numbers are
  // written without the locale.
  return documento.dump(2) + "\n";
}

void avisarSobreDocumento(Redaccion redactar) {
  std::lock_guard bloqueo(cerrojoMarcas);
  correcciones.push_back(std::move(redactar));
}

std::vector<Redaccion> tomarRedaccionesDocumentos() {
  std::lock_guard bloqueo(cerrojoMarcas);
  std::vector<Redaccion> avisos = std::exchange(correcciones, {});
  for (auto& [archivo, marca] : marcas) {
    if (marca.avisado) continue;
    marca.avisado = true;
    avisos.push_back([nombre = archivo.filename().string(), aparte = marca.aparte.filename().string()] {
      return T("No se pudo leer «{0}»: se usan los valores iniciales y el archivo se guardará aparte como «{1}».",
               nombre, aparte);
    });
  }
  return avisos;
}

std::vector<std::string> tomarAvisosDocumentos() {
  std::vector<std::string> avisos;
  for (const auto& redactar : tomarRedaccionesDocumentos()) avisos.push_back(redactar());
  return avisos;
}

}  // namespace travia

/*
 * Serves environment variables from one process-wide snapshot, and works out language tags and
 * resource paths. The snapshot sits behind a mutex, is filled from the real environment on first
 * use, and is handed out only as copies, so callers keep nothing the lock guards. The language
 * list takes the lock once per variable, so a replacement made meanwhile can show in its later
 * reads. Resource paths do not use the snapshot.
 */
#include "platform/env/Entorno.h"

#include <algorithm>
#include <mutex>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace travia::plataforma {
namespace {

struct Estado {
  // guards: mapa.
  std::mutex cerrojo;
  // No value means not read yet; an empty map is a valid environment and is not read again.
  std::optional<Entorno::Mapa> mapa;
};

Estado& estado() {
  static Estado e;
  return e;
}

Entorno::Mapa leerEnviron() {
  Entorno::Mapa mapa;
  for (char** p = environ; p != nullptr && *p != nullptr; ++p) {
    std::string_view entrada(*p);
    // Splits at the first equals sign, so "A=b=c" gives A the value "b=c".
    const auto igual = entrada.find('=');
    if (igual == std::string_view::npos) continue;
    // The first definition wins, as getenv would find it.
    mapa.emplace(std::string(entrada.substr(0, igual)), std::string(entrada.substr(igual + 1)));
  }
  return mapa;
}

// Caller holds the lock.
Entorno::Mapa& mapaActual(Estado& e) {
  if (!e.mapa) e.mapa = leerEnviron();
  return *e.mapa;
}

}  // namespace

std::optional<std::string> Entorno::leer(std::string_view nombre) {
  auto& e = estado();
  std::lock_guard bloqueo(e.cerrojo);
  const auto& mapa = mapaActual(e);
  auto it = mapa.find(nombre);
  if (it == mapa.end()) return std::nullopt;
  return it->second;
}

Entorno::Mapa Entorno::instantanea() {
  auto& e = estado();
  std::lock_guard bloqueo(e.cerrojo);
  return mapaActual(e);
}

Entorno::Mapa Entorno::reemplazar(Mapa nuevo) {
  auto& e = estado();
  std::lock_guard bloqueo(e.cerrojo);
  // Goes through mapaActual so that, even when nothing was read before, the caller gets the real
  // environment back and can restore it.
  Mapa anterior = std::move(mapaActual(e));
  e.mapa = std::move(nuevo);
  return anterior;
}

std::optional<std::string> etiquetaIdioma(std::string_view locale) {
  // language[_territory][.codeset][@modifier]
  const auto fin = locale.find_first_of(".@");
  std::string etiqueta(locale.substr(0, fin));
  // Tested after the cut, so "C.UTF-8" has already become "C" here.
  if (etiqueta.empty() || etiqueta == "C" || etiqueta == "POSIX") return std::nullopt;
  std::replace(etiqueta.begin(), etiqueta.end(), '_', '-');
  return etiqueta;
}

std::vector<std::string> idiomasPreferidos() {
  std::vector<std::string> salida;
  auto agregar = [&salida](std::string_view locale) {
    auto etiqueta = etiquetaIdioma(locale);
    if (etiqueta && std::find(salida.begin(), salida.end(), *etiqueta) == salida.end()) {
      salida.push_back(std::move(*etiqueta));
    }
  };
  if (auto lista = Entorno::leer("LANGUAGE")) {
    std::string_view resto = *lista;
    while (!resto.empty()) {
      const auto dos = resto.find(':');
      // With no colon left, the count is npos and substr takes the whole rest; empty items, as in
      // "fr::en", are dropped by agregar.
      agregar(resto.substr(0, dos));
      if (dos == std::string_view::npos) break;
      resto.remove_prefix(dos + 1);
    }
  }
  for (const char* nombre : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto valor = Entorno::leer(nombre);
    if (valor && !valor->empty()) {
      agregar(*valor);
      // Stops at the first variable that is not empty even if it gave no tag: LC_ALL=C hides LANG.
      break;
    }
  }
  return salida;
}

std::vector<std::filesystem::path> candidatosRecurso(std::string_view relativa) {
  std::vector<std::filesystem::path> salida;
  std::error_code error;
  const auto ejecutable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    salida.push_back(ejecutable.parent_path() / ".." / "share" / "quelmara-travia" / relativa);
  }
  const auto actual = std::filesystem::current_path(error);
  if (!error) salida.push_back(actual / "Resources" / relativa);
  return salida;
}

}  // namespace travia::plataforma

/*
 * Turns Spanish interface texts into English through a table loaded once from JSON, and holds the
 * setting that decides whether the table is used. A setting passes through reglaIngles into the
 * cached flag esIngles_, which traducir reads under the mutex before it looks at the table. T and
 * TSiExiste both go to the shared instance and differ only in whether a missing text may be
 * logged. Construction leaves the setting on automatico, so a language forced by the environment
 * takes effect only once aplicar runs.
 */
#include "foundation/Idioma.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "platform/env/Entorno.h"
#include "platform/unicode/Unicode.h"

namespace travia {
namespace {

// Cuts after the first "::" only, so "a::b::c" gives "b::c". The result points into the caller's
// characters and must not outlive them.
std::string_view visible(std::string_view texto) {
  const auto pos = texto.find("::");
  return pos == std::string_view::npos ? texto : texto.substr(pos + 2);
}

std::optional<IdiomaApp> forzadoDelEntorno() {
  const auto valor = plataforma::Entorno::leer("TRAVIA_IDIOMA");
  if (!valor) return std::nullopt;
  // Lowercasing first lets "EN" or "Español" match; the whole value is compared, so "en-US" forces
  // nothing.
  const std::string v = plataforma::minusculas(*valor);
  if (v == "en" || v == "ingles" || v == "english") return IdiomaApp::ingles;
  if (v == "es" || v == "espanol" || v == "español" || v == "spanish") return IdiomaApp::espanol;
  return std::nullopt;
}

std::optional<TablaTraducciones> leerTabla(const std::filesystem::path& ruta) {
  std::ifstream archivo(ruta, std::ios::binary);
  if (!archivo) return std::nullopt;
  const std::string contenido((std::istreambuf_iterator<char>(archivo)), std::istreambuf_iterator<char>());
  if (archivo.bad()) return std::nullopt;
  // With exceptions off, malformed text yields a discarded value, which is not an object, so the
  // next check rejects it too.
  const auto json = nlohmann::json::parse(contenido, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return std::nullopt;
  TablaTraducciones tabla;
  tabla.reserve(json.size());
  for (const auto& [clave, valor] : json.items()) {
    // One non-string value rejects the whole table, so the constructor moves on to the next
    // candidate instead of keeping a partial one.
    if (!valor.is_string()) return std::nullopt;
    tabla.emplace(clave, valor.get<std::string>());
  }
  return tabla;
}

}  // namespace

Idioma& Idioma::compartido() {
  static Idioma* instancia = new Idioma();
  return *instancia;
}

Idioma::Idioma() : Idioma(plataforma::candidatosRecurso("idiomas/en.json")) {}

Idioma::Idioma(const std::vector<std::filesystem::path>& candidatosTabla) {
  avisarFaltantes_ = plataforma::Entorno::leer("TRAVIA_FALTANTES") == std::optional<std::string>("1");
  forzado_ = forzadoDelEntorno();
  for (const auto& ruta : candidatosTabla) {
    // Tables are not merged: the first usable file wins, and even an empty object ends the search.
    if (auto tabla = leerTabla(ruta)) {
      traducciones_ = std::move(*tabla);
      break;
    }
  }
  const bool ingles = reglaIngles(actual_.load());
  std::lock_guard bloqueo(cerrojo_);
  esIngles_ = ingles;
}

bool Idioma::reglaIngles(IdiomaApp valor) {
  switch (valor) {
    case IdiomaApp::ingles: return true;
    case IdiomaApp::espanol: return false;
    case IdiomaApp::automatico: break;
  }
  return !sistemaEnEspanol();
}

bool Idioma::sistemaEnEspanol() {
  const auto idiomas = plataforma::idiomasPreferidos();
  const std::string primero = idiomas.empty() ? std::string("es") : plataforma::minusculas(idiomas.front());
  return primero.starts_with("es");
}

void Idioma::actual(IdiomaApp valor) {
  actual_.store(valor);
  // Worked out before the lock is taken, so the system's languages are not queried while other
  // threads wait for the flag.
  const bool ingles = reglaIngles(valor);
  {
    std::lock_guard bloqueo(cerrojo_);
    esIngles_ = ingles;
  }
  // Must stay outside the locked block: an observer may call esIngles or traducir, which take the
  // same non-recursive mutex and would deadlock.
  cambioActual_.emitir(valor);
}

void Idioma::aplicar(IdiomaApp valor) {
  const IdiomaApp efectivo = forzado_.value_or(valor);
  if (efectivo != actual_.load()) {
    actual(efectivo);
    return;
  }
  // Under automatico the answer depends on the preferred languages, so it is worked out again even
  // though the setting is the same; observers are not told.
  const bool ingles = reglaIngles(actual_.load());
  std::lock_guard bloqueo(cerrojo_);
  esIngles_ = ingles;
}

bool Idioma::esIngles() const {
  std::lock_guard bloqueo(cerrojo_);
  return esIngles_;
}

std::string Idioma::traducir(std::string_view texto, bool avisar) {
  const std::string_view mostrado = visible(texto);
  if (!esIngles() || texto.empty()) return std::string(mostrado);
  // The lookup uses the whole text, prefix included, while the fallback shows the stripped one:
  // "otro::Alto" without an entry gives "Alto", even if "ecualizador::Alto" has one.
  if (auto it = traducciones_.find(texto); it != traducciones_.end()) return it->second;
  if (avisar && avisarFaltantes_) {
    bool nuevo = false;
    {
      std::lock_guard bloqueo(cerrojo_);
      // second is true only for the first insertion, which limits each text to one log line per
      // instance, even when threads race.
      nuevo = faltantes_.emplace(texto).second;
    }
    if (nuevo) {
      // One write per line so lines of several threads never interleave.
      const std::string linea = "[Idioma] falta traducción: " + formaDepuracion(texto) + "\n";
      std::fwrite(linea.data(), 1, linea.size(), stderr);
      std::fflush(stderr);
    }
  }
  return std::string(mostrado);
}

std::string formaDepuracion(std::string_view texto) {
  std::string salida = "\"";
  for (std::size_t i = 0; i < texto.size(); ++i) {
    const auto c = static_cast<unsigned char>(texto[i]);
    switch (c) {
      case '"': salida += "\\\""; break;
      case '\\': salida += "\\\\"; break;
      case '\0': salida += "\\0"; break;
      case '\t': salida += "\\t"; break;
      case '\n': salida += "\\n"; break;
      case '\r': salida += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          salida += fmt::format("\\u{{{:x}}}", c);
        } else if (c == 0xC2 && i + 1 < texto.size() && static_cast<unsigned char>(texto[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(texto[i + 1]) <= 0x9F) {
          // The C1 controls (U+0080…U+009F, two bytes in UTF-8).
          salida += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(texto[i + 1]));
          // Skips the second byte, already written as part of the escape; other multibyte
          // characters pass through byte by byte.
          ++i;
        } else {
          salida += static_cast<char>(c);
        }
    }
  }
  salida += '"';
  return salida;
}

std::string T(std::string_view texto) { return Idioma::compartido().traducir(texto, true); }

std::string TSiExiste(std::string_view texto) { return Idioma::compartido().traducir(texto, false); }

std::string sustituirMarcadores(std::string texto, const std::vector<std::string>& argumentos) {
  for (std::size_t i = 0; i < argumentos.size(); ++i) {
    const std::string marcador = fmt::format("{{{}}}", i);
    // The search resumes after the inserted text, so an argument that contains its own marker,
    // such as "{0}" for index 0, cannot loop forever.
    for (auto pos = texto.find(marcador); pos != std::string::npos;
         pos = texto.find(marcador, pos + argumentos[i].size())) {
      texto.replace(pos, marcador.size(), argumentos[i]);
    }
  }
  return texto;
}

}  // namespace travia

/*
 * Asks fontconfig which font families are installed and which one it would draw for a given name.
 * Both functions hold the same lock for as long as they use the library, and copy names out as
 * std::string before the fontconfig objects that own them are destroyed. Failures give an empty
 * result rather than an error.
 */
#include "platform/fonts/FamiliasTipograficas.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/unicode/Unicode.h"

namespace travia::plataforma {

namespace {

// Fontconfig's default configuration is shared and not safe to build from
// two threads at once.
std::mutex& cerrojoFontconfig() {
  // A local static is built on first use, and the language makes that safe between threads.
  static std::mutex cerrojo;
  return cerrojo;
}

}  // namespace

std::vector<std::string> familiasTipograficas() {
  std::vector<std::string> familias;
  {
    std::scoped_lock cerrojo(cerrojoFontconfig());
    if (FcInit() == FcFalse) return familias;
    // A pattern with no properties matches every font; the object set below limits the answer to
    // family names. The smart pointers release both on each early return.
    const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> patron(FcPatternCreate(), &FcPatternDestroy);
    const std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> campos(FcObjectSetBuild(FC_FAMILY, nullptr),
                                                                             &FcObjectSetDestroy);
    if (!patron || !campos) return familias;
    const std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> lista(FcFontList(nullptr, patron.get(), campos.get()),
                                                                        &FcFontSetDestroy);
    if (!lista) return familias;
    for (int i = 0; i < lista->nfont; ++i) {
      FcChar8* familia = nullptr;
      // The first name is the family's own; later ones are translations of it.
      if (FcPatternGetString(lista->fonts[i], FC_FAMILY, 0, &familia) != FcResultMatch || familia == nullptr) continue;
      std::string nombre(reinterpret_cast<const char*>(familia));
      if (nombre.empty() || nombre.front() == '.') continue;
      familias.push_back(std::move(nombre));
    }
  }
  // Pairs each name with its lower-case form so that sorting ignores case but returns the original
  // spelling. Equal keys fall back to the spelling, so the order is fixed: "Arial" comes before
  // "arial".
  std::vector<std::pair<std::string, std::string>> claves;
  claves.reserve(familias.size());
  // std::move is only a cast here; the string is moved when the pair is built, after minusculas
  // has read it.
  for (auto& f : familias) claves.emplace_back(minusculas(f), std::move(f));
  std::sort(claves.begin(), claves.end());
  // Several fonts share a family, so names repeat. Identical names have identical keys and are
  // therefore neighbours, as unique needs. Names that differ only in case both stay.
  claves.erase(
      std::unique(claves.begin(), claves.end(), [](const auto& a, const auto& b) { return a.second == b.second; }),
      claves.end());
  familias.clear();
  for (auto& [clave, nombre] : claves) familias.push_back(std::move(nombre));
  return familias;
}

std::string familiaDibujada(std::string_view familia) {
  std::scoped_lock cerrojo(cerrojoFontconfig());
  if (FcInit() == FcFalse) return {};
  const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> patron(FcPatternCreate(), &FcPatternDestroy);
  if (!patron) return {};
  // Added as a value, not parsed as a pattern: a name may hold ':' or '-'.
  const std::string nombre(familia);
  FcPatternAddString(patron.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(nombre.c_str()));
  // FcFontMatch expects both substitutions first: the configured rules, which supply aliases and
  // fallbacks, then defaults for properties still unset.
  FcConfigSubstitute(nullptr, patron.get(), FcMatchPattern);
  FcDefaultSubstitute(patron.get());
  FcResult resultado = FcResultNoMatch;
  const std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> elegida(FcFontMatch(nullptr, patron.get(), &resultado),
                                                                        &FcPatternDestroy);
  FcChar8* nombreElegida = nullptr;
  if (!elegida || FcPatternGetString(elegida.get(), FC_FAMILY, 0, &nombreElegida) != FcResultMatch ||
      nombreElegida == nullptr)
    return {};
  // The returned string is built before elegida is destroyed, so the pointer is still valid when
  // it is read.
  return reinterpret_cast<const char*>(nombreElegida);
}

}  // namespace travia::plataforma

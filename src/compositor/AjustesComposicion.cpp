/*
 * Reads typed settings in two layers, stored values over a type's defaults. The free readers share
 * one template and differ only in the kind they ask for; the object's accessors call them with its
 * own dictionaries. Settings enter through establecerAjustes, which stores them and then runs
 * actualizar, so derived state follows.
 */
#include "compositor/AjustesComposicion.h"

#include <optional>

#include "foundation/Uuid.h"

namespace travia {

namespace {

template <class Lector>
auto leer(const DiccionarioAjustes& ajustes, const DiccionarioAjustes& porDefecto, std::string_view clave,
          Lector lector) -> typename decltype(lector(ValorAjuste{}))::value_type {
  for (const DiccionarioAjustes* d : {&ajustes, &porDefecto}) {
    const auto it = d->find(std::string(clave));
    if (it == d->end()) continue;
    // Tests the optional, not its value: a stored 0 or false wins, while an empty one moves on
    // like a missing key.
    if (auto v = lector(it->second)) return *v;
  }
  return {};
}

}  // namespace

double numAjusteComposicion(const DiccionarioAjustes& a, const DiccionarioAjustes& d, std::string_view k) {
  return leer(a, d, k, [](const ValorAjuste& v) { return v.numero(); });
}

bool boolAjusteComposicion(const DiccionarioAjustes& a, const DiccionarioAjustes& d, std::string_view k) {
  return leer(a, d, k, [](const ValorAjuste& v) { return v.booleano(); });
}

std::string textoAjusteComposicion(const DiccionarioAjustes& a, const DiccionarioAjustes& d, std::string_view k) {
  return leer(a, d, k, [](const ValorAjuste& v) { return v.texto(); });
}

std::uint32_t colorAjusteComposicion(const DiccionarioAjustes& a, const DiccionarioAjustes& d, std::string_view k) {
  return leer(a, d, k, [](const ValorAjuste& v) { return v.color(); });
}

// Works on its own copy: {a:1, b:2} under {b:3, c:4} gives {a:1, b:3, c:4}.
DiccionarioAjustes superponerAjustes(DiccionarioAjustes base, const DiccionarioAjustes& encima) {
  for (const auto& [k, v] : encima) base[k] = v;
  return base;
}

ConAjustesComposicion::ConAjustesComposicion() : id_(nuevoUuidTexto()) {}

ConAjustesComposicion::~ConAjustesComposicion() = default;

void ConAjustesComposicion::inicializar(const DiccionarioAjustes& encima) {
  nombre = std::string(nombreTipo());
  // Defaults are stored too, so ajustes() also lists keys the caller left out.
  establecerAjustes(superponerAjustes(ajustesPorDefecto(), encima));
}

// Replaces without merging: keys left out are dropped and read as defaults afterwards.
void ConAjustesComposicion::establecerAjustes(DiccionarioAjustes ajustes) {
  ajustes_ = std::move(ajustes);
  actualizar();
}

const RangosAjustes& ConAjustesComposicion::rangos() const {
  static const RangosAjustes ninguno;
  return ninguno;
}

double ConAjustesComposicion::num(std::string_view k) const {
  const DiccionarioAjustes defectos = ajustesPorDefecto();
  // The second read, given no stored settings, yields the default alone, the replacement for NaN.
  return acotarNumeroEsquema(numAjusteComposicion(ajustes_, defectos, k), numAjusteComposicion({}, defectos, k),
                             rangos(), k);
}
bool ConAjustesComposicion::booleano(std::string_view k) const {
  return boolAjusteComposicion(ajustes_, ajustesPorDefecto(), k);
}
// Returns a copy, so the text outlives the temporary defaults.
std::string ConAjustesComposicion::texto(std::string_view k) const {
  return textoAjusteComposicion(ajustes_, ajustesPorDefecto(), k);
}
std::uint32_t ConAjustesComposicion::color(std::string_view k) const {
  return colorAjusteComposicion(ajustes_, ajustesPorDefecto(), k);
}

}  // namespace travia

/*
 * Works out what settings rows show, which numbers they accept and how catalogue rows are built. A
 * row's visibility goes through `valorActualAjuste`, so a condition sees the same value as the
 * editor. For stored numbers, `rangosEsquema` first reduces a schema to one range per key, and the
 * two `acotar` functions hold values to those ranges. The builders at the end only assemble
 * descriptions. No state is shared, and `acotarAjustesEsquema` alone changes a caller's object.
 */
#include "foundation/DescripcionAjusteCaptura.h"

#include <algorithm>
#include <cmath>

namespace travia {

const ValorAjuste* valorActualAjuste(const DiccionarioAjustes& ajustes, const DiccionarioAjustes& porDefecto,
                                     std::string_view clave) {
  // The result points into whichever dictionary held the key, so it is usable only while that
  // entry stays in place.
  if (auto it = ajustes.find(std::string(clave)); it != ajustes.end()) return &it->second;
  if (auto d = porDefecto.find(std::string(clave)); d != porDefecto.end()) return &d->second;
  return nullptr;
}

bool CondicionAjusteCaptura::seCumple(const DiccionarioAjustes& ajustes, const DiccionarioAjustes& porDefecto) const {
  const ValorAjuste* actual = valorActualAjuste(ajustes, porDefecto, clave);
  if (actual == nullptr) return false;
  // An empty `valores` matches nothing, which keeps the row hidden.
  return std::any_of(valores.begin(), valores.end(), [actual](const ValorAjuste& v) { return v == *actual; });
}

int ControlAjusteCaptura::Numero::decimales() const {
  if (paso >= 1) return 0;
  if (paso >= 0.1) return 1;
  if (paso >= 0.01) return 2;
  return 3;
}

double ControlAjusteCaptura::Numero::ajustar(double valor) const {
  double v = valor;
  // A schema without a usable step still clamps rather than producing NaN.
  if (paso > 0 && std::isfinite(paso)) v = std::round(valor / paso) * paso;
  // Clamping comes after snapping because multiples count from 0, not from `minimo`: with 5…100
  // and a step of 10, 17 becomes 20, while 2 snaps to 0 and is raised to 5. The inner max keeps
  // the bounds in order, which std::clamp requires.
  return std::clamp(v, minimo, std::max(minimo, maximo));
}

std::vector<OpcionAjusteCaptura> ControlAjusteCaptura::ListaDinamica::ofrecidas(
    const std::vector<OpcionAjusteCaptura>& cargadas) const {
  // The fixed options are copied and the loaded ones appended, without removing duplicates.
  std::vector<OpcionAjusteCaptura> salida = opcionesFijas;
  salida.insert(salida.end(), cargadas.begin(), cargadas.end());
  return salida;
}

RangosAjustes rangosEsquema(const std::vector<DescripcionAjusteCaptura>& esquema) {
  RangosAjustes rangos;
  for (const auto& fila : esquema) {
    const auto* numero = fila.control.como<ControlAjusteCaptura::Numero>();
    if (numero == nullptr) continue;
    // A maximum below the minimum collapses the range to `minimo`, so the clamps that use this map
    // get ordered bounds.
    const std::pair<double, double> propio{numero->minimo, std::max(numero->minimo, numero->maximo)};
    const auto [it, nuevo] = rangos.try_emplace(fila.clave, propio);
    // Widens to the span of both rows: 0…10 and 15…20 give 0…20, so values in the gap between them
    // are accepted too.
    if (!nuevo) it->second = {std::min(it->second.first, propio.first), std::max(it->second.second, propio.second)};
  }
  return rangos;
}

double acotarNumeroEsquema(double valor, double porDefecto, const RangosAjustes& rangos, std::string_view clave) {
  const auto it = rangos.find(clave);
  if (it == rangos.end()) return valor;
  // Tested after the key lookup, so NaN for a key without a range is returned as it came. It must
  // come before the clamp, which would let NaN through.
  if (std::isnan(valor)) return porDefecto;
  return std::clamp(valor, it->second.first, it->second.second);
}

bool acotarAjustesEsquema(DiccionarioAjustes& ajustes, const std::vector<DescripcionAjusteCaptura>& esquema) {
  bool cambio = false;
  // Walks the ranges rather than `ajustes`, so the erase below cannot disturb the iteration.
  for (const auto& [clave, rango] : rangosEsquema(esquema)) {
    const auto it = ajustes.find(clave);
    if (it == ajustes.end()) continue;
    std::optional<double> leido = it->second.numero();
    if (!leido) {
      if (const auto texto = it->second.texto()) leido = leerNumeroTexto(*texto);
    }
    // Neither a number nor a text that reads as one: the entry stays untouched.
    if (!leido) continue;
    if (std::isnan(*leido)) {
      ajustes.erase(it);
      cambio = true;
      continue;
    }
    const double acotado = std::clamp(*leido, rango.first, rango.second);
    // Leaves an in-range entry in its stored form, so a text within range remains text. Only a
    // corrected one is rewritten as a number: with 0…100, the text "250" becomes the number 100.
    if (acotado == *leido) continue;
    it->second = ValorAjuste::numero(acotado);
    cambio = true;
  }
  return cambio;
}

// The limits and step are stored unchecked; `ajustar` and `rangosEsquema` cope with reversed
// limits when they read them.
DescripcionAjusteCaptura numeroPropComposicion(std::string clave, std::string etiqueta, double minimo, double maximo,
                                               double paso, std::optional<std::string> unidad,
                                               OpcionesNumeroProp opciones) {
  return DescripcionAjusteCaptura{
      .clave = std::move(clave),
      .etiqueta = std::move(etiqueta),
      .control = ControlAjusteCaptura::Numero{.minimo = minimo,
                                              .maximo = maximo,
                                              .paso = paso,
                                              .unidad = std::move(unidad),
                                              .deslizador = opciones.deslizador},
      .ayuda = std::move(opciones.ayuda),
      .visibleSi = std::move(opciones.si),
  };
}

DescripcionAjusteCaptura casillaPropComposicion(std::string clave, std::string etiqueta, OpcionesProp opciones) {
  return DescripcionAjusteCaptura{
      .clave = std::move(clave),
      .etiqueta = std::move(etiqueta),
      .control = ControlAjusteCaptura::Casilla{},
      .ayuda = std::move(opciones.ayuda),
      .visibleSi = std::move(opciones.si),
  };
}

DescripcionAjusteCaptura listaPropComposicion(std::string clave, std::string etiqueta,
                                              const std::vector<std::pair<std::string, std::string>>& pares,
                                              OpcionesProp opciones) {
  ControlAjusteCaptura::Lista lista;
  lista.opciones.reserve(pares.size());
  // Two strings select the option constructor that wraps the value as `texto`. Both are copied,
  // since `pares` belongs to the caller.
  for (const auto& [valor, texto] : pares) lista.opciones.emplace_back(valor, texto);
  return DescripcionAjusteCaptura{
      .clave = std::move(clave),
      .etiqueta = std::move(etiqueta),
      .control = std::move(lista),
      .ayuda = std::move(opciones.ayuda),
      .visibleSi = std::move(opciones.si),
  };
}

// Colour rows never carry help text, as their options have no field for it.
DescripcionAjusteCaptura colorPropComposicion(std::string clave, std::string etiqueta, OpcionesColorProp opciones) {
  return DescripcionAjusteCaptura{
      .clave = std::move(clave),
      .etiqueta = std::move(etiqueta),
      .control = ControlAjusteCaptura::Color{.alfa = opciones.alfa},
      .ayuda = std::nullopt,
      .visibleSi = std::move(opciones.si),
  };
}

// Leaves `visibleSi` absent, so the row has no display condition.
DescripcionAjusteCaptura archivoPropComposicion(std::string clave, std::string etiqueta,
                                                std::vector<std::string> extensiones,
                                                std::optional<std::string> ayuda) {
  return DescripcionAjusteCaptura{
      .clave = std::move(clave),
      .etiqueta = std::move(etiqueta),
      .control = ControlAjusteCaptura::Archivo{.extensiones = std::move(extensiones)},
      .ayuda = std::move(ayuda),
  };
}

// Builds a single-line field, likewise without a condition.
DescripcionAjusteCaptura textoPropComposicion(std::string clave, std::string etiqueta,
                                              std::optional<std::string> ayuda) {
  return DescripcionAjusteCaptura{
      .clave = std::move(clave),
      .etiqueta = std::move(etiqueta),
      .control = ControlAjusteCaptura::Texto{.multilinea = false},
      .ayuda = std::move(ayuda),
  };
}

}  // namespace travia

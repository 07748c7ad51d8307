#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/DescripcionAjusteCaptura.h"

// The settings editor's rules that need no widget: what a list picker offers
// and which entry it shows chosen, and how a file list is kept in its text.
// Thread: any thread (pure functions; the texts they translate are read-only).
namespace travia {

// A picker's entries and the one shown chosen.
struct OpcionesSelector {
  std::vector<OpcionAjusteCaptura> opciones{};
  int elegida = 0;
};

// The display text of a stored value in a list that lacks it: numbers as
// "%g" (never with a decimal comma), "Sí"/"No", "#AARRGGBB", the text itself
// or "Predeterminado" for an empty one.
std::string textoValorAjuste(const ValorAjuste& valor);

// The options with, when `actual` is set and no option holds it, a front
// entry "<value> (no disponible)" holding it: a saved choice the list lacks
// stays shown and chosen rather than silently replaced by the first option.
OpcionesSelector opcionesSelector(std::vector<OpcionAjusteCaptura> opciones, const ValorAjuste* actual);

// A font row before its list has loaded offers the saved family alone
// ("Helvetica" when nothing is saved); once loaded, the loaded list.
std::vector<OpcionAjusteCaptura> opcionesFuenteTipografica(const std::vector<OpcionAjusteCaptura>* cargadas,
                                                            const ValorAjuste* actual);

// A file list's text: one path per line feed, empty lines dropped, nothing
// trimmed (a path may begin or end with a blank).
std::vector<std::string> rutasListaArchivos(std::string_view texto);
std::string unirRutasListaArchivos(const std::vector<std::string>& rutas);

// The dynamic list a row loads from, if any: its own origin, or the font list.
std::optional<OrigenOpcionesCaptura> origenListaAjuste(const DescripcionAjusteCaptura& fila);

// The settings a list query sees: the defaults overlaid by the settings.
DiccionarioAjustes ajustesConDefectos(const DiccionarioAjustes& ajustes, const DiccionarioAjustes& porDefecto);

}  // namespace travia

/*
 * Turns stored setting values into what the editor shows, and file lists into text and back. A
 * font row gets its options from opcionesFuenteTipografica, and opcionesSelector can then take
 * such a list and settle which entry is chosen, using textoValorAjuste to label a value the list
 * lacks. The functions share no state and return new values.
 */
#include "ui/settings/ModeloEditorAjustes.h"

#include <algorithm>
#include <array>
#include <charconv>

#include <fmt/format.h>

#include "foundation/Idioma.h"

namespace travia {

std::string textoValorAjuste(const ValorAjuste& valor) {
  switch (valor.caso()) {
    case ValorAjuste::Caso::numero: {
      // "%g" without the process locale: Qt sets it from the environment, and
      // a comma locale would print "0,5".
      std::array<char, 32> b{};
      // Six significant digits: 44100 gives "44100" and 1.5e7 gives "1.5e+07". Even the longest
      // such result fits well within 32 characters, so r.ec is not consulted.
      const auto r = std::to_chars(b.data(), b.data() + b.size(), *valor.numero(), std::chars_format::general, 6);
      return std::string(b.data(), r.ptr);
    }
    case ValorAjuste::Caso::booleano: return *valor.booleano() ? T("Sí") : T("No");
    case ValorAjuste::Caso::color: return fmt::format("#{:08X}", *valor.color());
    case ValorAjuste::Caso::texto: {
      std::string texto = *valor.texto();
      return texto.empty() ? T("Predeterminado") : texto;
    }
  }
  return {};
}

OpcionesSelector opcionesSelector(std::vector<OpcionAjusteCaptura> opciones, const ValorAjuste* actual) {
  OpcionesSelector salida{.opciones = std::move(opciones)};
  if (actual == nullptr) return salida;
  const auto it = std::find_if(salida.opciones.begin(), salida.opciones.end(),
                               [actual](const OpcionAjusteCaptura& o) { return o.valor == *actual; });
  if (it != salida.opciones.end()) {
    salida.elegida = static_cast<int>(it - salida.opciones.begin());
    return salida;
  }
  // Inserting at the front makes the default `elegida` of 0 point at the new entry. Appending
  // would need the index set as well.
  salida.opciones.insert(salida.opciones.begin(),
                         OpcionAjusteCaptura(*actual, textoValorAjuste(*actual) + " " + T("(no disponible)")));
  return salida;
}

std::vector<OpcionAjusteCaptura> opcionesFuenteTipografica(const std::vector<OpcionAjusteCaptura>* cargadas,
                                                            const ValorAjuste* actual) {
  if (cargadas != nullptr) return *cargadas;
  const ValorAjuste valor = actual != nullptr ? *actual : ValorAjuste::texto("Helvetica");
  // The saved value is kept even when it is not text; just the label falls back. A stored number 3
  // yields an entry labelled "Helvetica" that still holds 3.
  return {OpcionAjusteCaptura(valor, valor.texto().value_or("Helvetica"))};
}

std::vector<std::string> rutasListaArchivos(std::string_view texto) {
  std::vector<std::string> rutas;
  while (!texto.empty()) {
    const auto fin = texto.find('\n');
    const auto pieza = texto.substr(0, fin);
    if (!pieza.empty()) rutas.emplace_back(pieza);
    // The last piece has no line feed after it. Leaving here matters because npos + 1 wraps to 0,
    // so remove_prefix would drop nothing and the loop would repeat the same piece forever.
    if (fin == std::string_view::npos) break;
    texto.remove_prefix(fin + 1);
  }
  return rutas;
}

std::string unirRutasListaArchivos(const std::vector<std::string>& rutas) {
  std::string texto;
  for (std::size_t i = 0; i < rutas.size(); ++i) {
    if (i > 0) texto += '\n';
    texto += rutas[i];
  }
  return texto;
}

std::optional<OrigenOpcionesCaptura> origenListaAjuste(const DescripcionAjusteCaptura& fila) {
  if (const auto* d = fila.control.como<ControlAjusteCaptura::ListaDinamica>()) return d->origen;
  if (fila.control.como<ControlAjusteCaptura::FuenteTipografica>()) return OrigenOpcionesCaptura::fuentesTipograficas;
  return std::nullopt;
}

DiccionarioAjustes ajustesConDefectos(const DiccionarioAjustes& ajustes, const DiccionarioAjustes& porDefecto) {
  DiccionarioAjustes salida = ajustes;
  // insert skips keys already present, so {a: 1} over defaults {a: 0, b: 2} gives {a: 1, b: 2}.
  salida.insert(porDefecto.begin(), porDefecto.end());  // keeps the settings' own entries
  return salida;
}

}  // namespace travia

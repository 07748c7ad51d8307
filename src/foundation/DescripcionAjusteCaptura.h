#pragma once

#include <array>
#include <concepts>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/Enumeracion.h"
#include "foundation/ValorAjuste.h"

namespace travia {

// One choice of a list: what is stored when chosen and what the list shows
// (through TSiExiste).
struct OpcionAjusteCaptura {
  ValorAjuste valor;
  std::string etiqueta{};

  OpcionAjusteCaptura(ValorAjuste v, std::string e) : valor(std::move(v)), etiqueta(std::move(e)) {}
  // Stores the text as a `texto` value.
  OpcionAjusteCaptura(std::string v, std::string e) : valor(ValorAjuste::texto(std::move(v))), etiqueta(std::move(e)) {}

  friend bool operator==(const OpcionAjusteCaptura&, const OpcionAjusteCaptura&) = default;
};

// Where a dynamic option list comes from; the source option lists answer each.
enum class OrigenOpcionesCaptura {
  pantallas,
  ventanas,
  aplicaciones,
  camaras,
  preajustesCamara,
  resolucionesCamara,
  fpsCamara,
  microfonos,
  fuentesTipograficas,
};

template <>
struct TablaEnumeracion<OrigenOpcionesCaptura> {
  static constexpr std::string_view nombre = "OrigenOpcionesCaptura";
  static constexpr std::array casos{
      std::pair{OrigenOpcionesCaptura::pantallas, std::string_view{"pantallas"}},
      std::pair{OrigenOpcionesCaptura::ventanas, std::string_view{"ventanas"}},
      std::pair{OrigenOpcionesCaptura::aplicaciones, std::string_view{"aplicaciones"}},
      std::pair{OrigenOpcionesCaptura::camaras, std::string_view{"camaras"}},
      std::pair{OrigenOpcionesCaptura::preajustesCamara, std::string_view{"preajustesCamara"}},
      std::pair{OrigenOpcionesCaptura::resolucionesCamara, std::string_view{"resolucionesCamara"}},
      std::pair{OrigenOpcionesCaptura::fpsCamara, std::string_view{"fpsCamara"}},
      std::pair{OrigenOpcionesCaptura::microfonos, std::string_view{"microfonos"}},
      std::pair{OrigenOpcionesCaptura::fuentesTipograficas, std::string_view{"fuentesTipograficas"}},
  };
};

// The answer to a dynamic option query; `aviso` (final wording, e.g. a
// missing capture permission) is shown with the row.
struct ResultadoOpcionesCaptura {
  std::vector<OpcionAjusteCaptura> opciones{};
  std::optional<std::string> aviso{};

  friend bool operator==(const ResultadoOpcionesCaptura&, const ResultadoOpcionesCaptura&) = default;
};

// The value a settings editor shows for a key: the setting's own entry (even
// one of an unexpected kind), else the default's; null when neither has one.
const ValorAjuste* valorActualAjuste(const DiccionarioAjustes& ajustes, const DiccionarioAjustes& porDefecto,
                                     std::string_view clave);

// A row is shown only while the setting `clave` equals one of `valores`.
struct CondicionAjusteCaptura {
  std::string clave{};
  std::vector<ValorAjuste> valores{};

  // The current value is the setting's, else the default's; with neither
  // the condition does not hold, so the row stays hidden.
  bool seCumple(const DiccionarioAjustes& ajustes, const DiccionarioAjustes& porDefecto) const;

  friend bool operator==(const CondicionAjusteCaptura&, const CondicionAjusteCaptura&) = default;
};

// The kind of control of a row, with its parameters. The comment on each
// case says what it stores under the row's key.
struct ControlAjusteCaptura {
  // Stores `texto`.
  struct Texto {
    bool multilinea = false;
    friend bool operator==(const Texto&, const Texto&) = default;
  };
  // Stores `numero`. Schemas keep minimo <= maximo and paso > 0.
  struct Numero {
    double minimo = 0;
    double maximo = 0;
    double paso = 1;
    std::optional<std::string> unidad{};  // Spanish, shown through TSiExiste
    bool deslizador = true;

    // Decimals the number field shows: none for a step of 1 or more, one
    // from 0.1, two from 0.01, three below.
    int decimales() const;
    // An entered number snapped to the nearest multiple of `paso` counted
    // from 0 (halves away from zero), then clamped into minimo…maximo.
    double ajustar(double valor) const;

    friend bool operator==(const Numero&, const Numero&) = default;
  };
  // Stores the chosen option's `valor`.
  struct Lista {
    std::vector<OpcionAjusteCaptura> opciones{};
    friend bool operator==(const Lista&, const Lista&) = default;
  };
  // Stores the chosen option's `valor`; the fixed options come first.
  struct ListaDinamica {
    OrigenOpcionesCaptura origen = OrigenOpcionesCaptura::pantallas;
    std::vector<OpcionAjusteCaptura> opcionesFijas{};

    std::vector<OpcionAjusteCaptura> ofrecidas(const std::vector<OpcionAjusteCaptura>& cargadas) const;

    friend bool operator==(const ListaDinamica&, const ListaDinamica&) = default;
  };
  // Stores `color`.
  struct Color {
    bool alfa = false;
    friend bool operator==(const Color&, const Color&) = default;
  };
  // Stores `texto`: the chosen file's path. Extensions without the dot.
  struct Archivo {
    std::vector<std::string> extensiones{};
    friend bool operator==(const Archivo&, const Archivo&) = default;
  };
  // Stores `texto`: the paths, one per line (read back with listaCaptura).
  struct ListaArchivos {
    std::vector<std::string> extensiones{};
    bool carpetas = false;
    friend bool operator==(const ListaArchivos&, const ListaArchivos&) = default;
  };
  // Stores `bool`.
  struct Casilla {
    friend bool operator==(const Casilla&, const Casilla&) = default;
  };
  // Stores `texto`: a folder path.
  struct Carpeta {
    friend bool operator==(const Carpeta&, const Carpeta&) = default;
  };
  // Stores `texto`: a font family name from the `fuentesTipograficas` list.
  struct FuenteTipografica {
    friend bool operator==(const FuenteTipografica&, const FuenteTipografica&) = default;
  };
  // Stores nothing: pressing it hands the row's key to the form's action handler.
  struct Boton {
    friend bool operator==(const Boton&, const Boton&) = default;
  };

  using Caso = std::variant<Texto, Numero, Lista, ListaDinamica, Color, Archivo, ListaArchivos, Casilla, Carpeta,
                            FuenteTipografica, Boton>;

  template <class C>
    requires std::constructible_from<Caso, C>
  ControlAjusteCaptura(C c) : caso(std::move(c)) {}  // NOLINT: implicit on purpose, rows read as `.control = Casilla{}`

  template <class C>
  const C* como() const {
    return std::get_if<C>(&caso);
  }

  Caso caso;

  friend bool operator==(const ControlAjusteCaptura&, const ControlAjusteCaptura&) = default;
};

// One editable setting of a component, in the order the editor shows them.
// Thread: plain values, like everything in this file.
// `etiqueta` and `ayuda` are Spanish and translated only when shown.
struct DescripcionAjusteCaptura {
  std::string clave{};
  std::string etiqueta{};
  ControlAjusteCaptura control;
  std::optional<std::string> ayuda{};
  std::optional<CondicionAjusteCaptura> visibleSi{};
  // A change makes the editor fetch every dynamic option list again.
  bool recargaListas = false;

  friend bool operator==(const DescripcionAjusteCaptura&, const DescripcionAjusteCaptura&) = default;
};

// The range each number row of a schema offers, by key; a key that two rows
// show (each under its own condition) takes what either offers.
using RangosAjustes = std::map<std::string, std::pair<double, double>, std::less<>>;
RangosAjustes rangosEsquema(const std::vector<DescripcionAjusteCaptura>& esquema);

// A number read for `clave` held to what its row offers, so that a number no
// form could give (a hand-edited or damaged document) reaches no reader: one
// beyond an end becomes that end, NaN becomes `porDefecto`. Numbers inside the
// range, and any number of a key without a number row, are returned as read.
double acotarNumeroEsquema(double valor, double porDefecto, const RangosAjustes& rangos, std::string_view clave);

// The same for a whole dictionary: a number, or a text that reads as one as
// numeroCaptura reads it, beyond an end becomes that end, and NaN is removed
// so that the reader's default applies. Numbers inside the range are left as
// they are, unsnapped; keys without a number row and values of other kinds are
// left alone. Returns whether anything changed.
bool acotarAjustesEsquema(DiccionarioAjustes& ajustes, const std::vector<DescripcionAjusteCaptura>& esquema);

// Row builders of the filter and transition catalogues. Every row they build
// has recargaListas false; an option not given is absent.

template <class... Resto>
  requires(std::convertible_to<Resto, ValorAjuste> && ...)
CondicionAjusteCaptura siPropComposicion(std::string clave, ValorAjuste primero, Resto... resto) {
  return CondicionAjusteCaptura{std::move(clave), {std::move(primero), ValorAjuste(std::move(resto))...}};
}

struct OpcionesNumeroProp {
  bool deslizador = true;
  std::optional<std::string> ayuda{};
  std::optional<CondicionAjusteCaptura> si{};
};
DescripcionAjusteCaptura numeroPropComposicion(std::string clave, std::string etiqueta, double minimo, double maximo,
                                               double paso, std::optional<std::string> unidad = std::nullopt,
                                               OpcionesNumeroProp opciones = {});

struct OpcionesProp {
  std::optional<std::string> ayuda{};
  std::optional<CondicionAjusteCaptura> si{};
};
DescripcionAjusteCaptura casillaPropComposicion(std::string clave, std::string etiqueta, OpcionesProp opciones = {});

// One option per (value text, label) pair, in order, each stored as `texto`.
DescripcionAjusteCaptura listaPropComposicion(std::string clave, std::string etiqueta,
                                              const std::vector<std::pair<std::string, std::string>>& pares,
                                              OpcionesProp opciones = {});

struct OpcionesColorProp {
  bool alfa = false;
  std::optional<CondicionAjusteCaptura> si{};
};
DescripcionAjusteCaptura colorPropComposicion(std::string clave, std::string etiqueta, OpcionesColorProp opciones = {});

DescripcionAjusteCaptura archivoPropComposicion(std::string clave, std::string etiqueta,
                                                std::vector<std::string> extensiones,
                                                std::optional<std::string> ayuda = std::nullopt);

DescripcionAjusteCaptura textoPropComposicion(std::string clave, std::string etiqueta,
                                              std::optional<std::string> ayuda = std::nullopt);

}  // namespace travia

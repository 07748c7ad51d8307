#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "foundation/Enumeracion.h"

namespace travia {

// How an item's content is fitted into its box.
enum class TipoAjusteCaja {
  ninguno,
  estirar,
  escalarDentro,
  escalarCubrir,
  soloAncho,
  soloAlto,
  soloTamanoMaximo,
  centrar,
};

template <>
struct TablaEnumeracion<TipoAjusteCaja> {
  static constexpr std::string_view nombre = "TipoAjusteCaja";
  static constexpr std::array casos{
      std::pair{TipoAjusteCaja::ninguno, std::string_view{"Sin caja"}},
      std::pair{TipoAjusteCaja::estirar, std::string_view{"Estirar a la caja"}},
      std::pair{TipoAjusteCaja::escalarDentro, std::string_view{"Escalar para caber dentro"}},
      std::pair{TipoAjusteCaja::escalarCubrir, std::string_view{"Escalar para cubrir"}},
      std::pair{TipoAjusteCaja::soloAncho, std::string_view{"Escalar al ancho de la caja"}},
      std::pair{TipoAjusteCaja::soloAlto, std::string_view{"Escalar al alto de la caja"}},
      std::pair{TipoAjusteCaja::soloTamanoMaximo, std::string_view{"Solo tamaño máximo"}},
      std::pair{TipoAjusteCaja::centrar, std::string_view{"Centrar sin escalar"}},
  };
};

// Scale factors of a content of w × h fitted into a box of bw × bh, before
// the item's mirroring signs are applied.
struct FactoresCaja {
  double x = 1;
  double y = 1;
  friend bool operator==(const FactoresCaja&, const FactoresCaja&) = default;
};

// Nothing for `ninguno` and for content whose width or height is not positive
// (or NaN): the item's own scale applies then.
// Thread: any thread.
std::optional<FactoresCaja> factoresCaja(TipoAjusteCaja tipo, double w, double h, double bw, double bh);

// The anchor point of an item.
enum class AlineacionElemento {
  arribaIzquierda,
  arriba,
  arribaDerecha,
  izquierda,
  centro,
  derecha,
  abajoIzquierda,
  abajo,
  abajoDerecha,
};

template <>
struct TablaEnumeracion<AlineacionElemento> {
  static constexpr std::string_view nombre = "AlineacionElemento";
  static constexpr std::array casos{
      std::pair{AlineacionElemento::arribaIzquierda, std::string_view{"Arriba a la izquierda"}},
      std::pair{AlineacionElemento::arriba, std::string_view{"Arriba"}},
      std::pair{AlineacionElemento::arribaDerecha, std::string_view{"Arriba a la derecha"}},
      std::pair{AlineacionElemento::izquierda, std::string_view{"Izquierda"}},
      std::pair{AlineacionElemento::centro, std::string_view{"Centro"}},
      std::pair{AlineacionElemento::derecha, std::string_view{"Derecha"}},
      std::pair{AlineacionElemento::abajoIzquierda, std::string_view{"Abajo a la izquierda"}},
      std::pair{AlineacionElemento::abajo, std::string_view{"Abajo"}},
      std::pair{AlineacionElemento::abajoDerecha, std::string_view{"Abajo a la derecha"}},
  };
};

// Anchor as a fraction of the item's width: 0 left, 0.5 centre, 1 right.
constexpr double fx(AlineacionElemento a) {
  switch (a) {
    case AlineacionElemento::arribaIzquierda:
    case AlineacionElemento::izquierda:
    case AlineacionElemento::abajoIzquierda: return 0;
    case AlineacionElemento::arriba:
    case AlineacionElemento::centro:
    case AlineacionElemento::abajo: return 0.5;
    default: return 1;
  }
}

// Anchor as a fraction of the item's height, measured down from the top.
constexpr double fy(AlineacionElemento a) {
  switch (a) {
    case AlineacionElemento::arribaIzquierda:
    case AlineacionElemento::arriba:
    case AlineacionElemento::arribaDerecha: return 0;
    case AlineacionElemento::izquierda:
    case AlineacionElemento::centro:
    case AlineacionElemento::derecha: return 0.5;
    default: return 1;
  }
}

// How an item is blended over what lies beneath it.
enum class ModoMezclaElemento {
  normal,
  aditivo,
  sustractivo,
  pantalla,
  multiplicar,
  aclarar,
  oscurecer,
};

template <>
struct TablaEnumeracion<ModoMezclaElemento> {
  static constexpr std::string_view nombre = "ModoMezclaElemento";
  static constexpr std::array casos{
      std::pair{ModoMezclaElemento::normal, std::string_view{"Normal"}},
      std::pair{ModoMezclaElemento::aditivo, std::string_view{"Aditivo"}},
      std::pair{ModoMezclaElemento::sustractivo, std::string_view{"Sustractivo"}},
      std::pair{ModoMezclaElemento::pantalla, std::string_view{"Pantalla"}},
      std::pair{ModoMezclaElemento::multiplicar, std::string_view{"Multiplicar"}},
      std::pair{ModoMezclaElemento::aclarar, std::string_view{"Aclarar"}},
      std::pair{ModoMezclaElemento::oscurecer, std::string_view{"Oscurecer"}},
  };
};

}  // namespace travia

#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json_fwd.hpp>

#include "foundation/LecturaJSON.h"

namespace travia {

// Saved enumerations keep one table from each case to its raw text, in
// declaration order. Specialise for each enumeration:
//
//   template <> struct TablaEnumeracion<Orientacion> {
//     static constexpr std::string_view nombre = "Orientacion";
//     static constexpr std::array casos{std::pair{Orientacion::horizontal, std::string_view{"Horizontal"}}, ...};
//   };
//
// Raw texts are what documents store, so they are read back by exact,
// case-sensitive byte comparison only. The JSON functions below are found by
// argument-dependent lookup, so they serve enumerations declared directly in
// namespace travia; one declared elsewhere needs its own to_json/from_json
// calling these.
template <class E>
struct TablaEnumeracion;

template <class E>
concept EnumeracionConTexto = requires {
  TablaEnumeracion<E>::nombre;
  TablaEnumeracion<E>::casos;
};

template <EnumeracionConTexto E>
constexpr std::string_view textoDe(E caso) {
  for (const auto& [c, texto] : TablaEnumeracion<E>::casos) {
    if (c == caso) return texto;
  }
  return {};
}

template <EnumeracionConTexto E>
constexpr std::optional<E> desdeTexto(std::string_view texto) {
  for (const auto& [c, t] : TablaEnumeracion<E>::casos) {
    if (t == texto) return c;
  }
  return std::nullopt;
}

// Every case in declaration order.
template <EnumeracionConTexto E>
constexpr auto todosLosCasos() {
  constexpr auto& tabla = TablaEnumeracion<E>::casos;
  std::array<E, tabla.size()> salida{};
  for (std::size_t i = 0; i < tabla.size(); ++i) salida[i] = tabla[i].first;
  return salida;
}

template <EnumeracionConTexto E>
void to_json(nlohmann::json& j, E caso) {
  escribirTextoJSON(j, textoDe(caso));
}

// Throws ErrorJSON for a text that is no raw value, failing the enclosing document.
template <EnumeracionConTexto E>
void from_json(const nlohmann::json& j, E& caso) {
  const std::string texto = textoJSON(j);
  auto leido = desdeTexto<E>(texto);
  if (!leido) {
    throw ErrorJSON(
        fmt::format("Cannot initialize {} from invalid String value {}", TablaEnumeracion<E>::nombre, texto));
  }
  caso = *leido;
}

}  // namespace travia

/*
 * Reads values out of JSON with strict type checks and reports a mismatch as an ErrorJSON that
 * names what was expected and what was found. The integer readers test the type first and then
 * share enteroExacto for wholeness and range, so a wrong type and an unsuitable number get
 * different messages. The last two functions serve the writing side.
 */
#include "foundation/LecturaJSON.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace travia {
namespace {

const char* nombreTipo(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return "a number";
    // Covers the library's binary and discarded kinds.
    default: return "an unsupported value";
  }
}

// Being noreturn, it lets a reader carry on after its check as if the type were settled.
[[noreturn]] void noEs(const char* esperado, const nlohmann::json& v) {
  throw ErrorJSON(fmt::format("Expected to decode {} but found {} instead.", esperado, nombreTipo(v)));
}

// The whole number a JSON number stands for, when it is one within [minimo, maximo].
template <class E>
bool enteroExacto(const nlohmann::json& v, E minimo, E maximo, E& salida) {
  // Must come before the signed test, since is_number_integer is also true for unsigned values:
  // 2^63 read as signed would turn negative and pass as in range. The minimum needs no check here
  // because both callers pass zero or less.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(maximo)) return false;
    salida = static_cast<E>(u);
    return true;
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i < static_cast<std::int64_t>(minimo)) return false;
    // The i > 0 guard keeps negatives out of the unsigned comparison, where -1 would become a huge
    // number and be refused.
    if (i > 0 && static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(maximo)) return false;
    salida = static_cast<E>(i);
    return true;
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // 2^63 is exactly representable; anything at or above it does not fit a signed 64-bit value.
    if (!std::isfinite(d) || std::trunc(d) != d) return false;
    // The largest int64 rounds up to 2^63 as a double, so comparing with maximo alone would let
    // 2^63 through and the cast would overflow; the ldexp bound stops it.
    if (d < static_cast<double>(minimo) || d >= std::ldexp(1.0, 63) || d > static_cast<double>(maximo)) return false;
    salida = static_cast<E>(d);
    return true;
  }
  return false;
}

}  // namespace

const nlohmann::json& miembroJSON(const nlohmann::json& objeto, std::string_view clave) {
  if (!objeto.is_object()) noEs("a dictionary", objeto);
  auto it = objeto.find(clave);
  if (it == objeto.end()) throw ErrorJSON(fmt::format("No value associated with key \"{}\".", clave));
  // The reference points into objeto and lasts only as long as that element does. A key whose
  // value is null counts as present.
  return *it;
}

std::int64_t enteroJSON(const nlohmann::json& valor) {
  std::int64_t salida = 0;
  if (!valor.is_number()) noEs("an integer", valor);
  if (!enteroExacto(valor, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), salida)) {
    throw ErrorJSON(fmt::format("Parsed JSON number <{}> does not fit in a 64-bit integer.", valor.dump()));
  }
  return salida;
}

std::uint32_t entero32SinSignoJSON(const nlohmann::json& valor) {
  std::uint32_t salida = 0;
  if (!valor.is_number()) noEs("an unsigned 32-bit integer", valor);
  if (!enteroExacto(valor, std::uint32_t{0}, std::numeric_limits<std::uint32_t>::max(), salida)) {
    throw ErrorJSON(fmt::format("Parsed JSON number <{}> does not fit in an unsigned 32-bit integer.", valor.dump()));
  }
  return salida;
}

int enteroIntJSON(const nlohmann::json& valor) {
  // Saturates instead of failing: with a 32-bit int, 3000000000 becomes 2147483647. Fractions and
  // numbers beyond 64 bits still throw in enteroJSON.
  return static_cast<int>(
      std::clamp<std::int64_t>(enteroJSON(valor), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

double numeroJSON(const nlohmann::json& valor) {
  if (!valor.is_number()) noEs("a number", valor);
  // Integers are converted too, so those beyond 2^53 may be rounded.
  return valor.get<double>();
}

bool boolJSON(const nlohmann::json& valor) {
  if (!valor.is_boolean()) noEs("a boolean", valor);
  return valor.get<bool>();
}

std::string textoJSON(const nlohmann::json& valor) {
  if (!valor.is_string()) noEs("a string", valor);
  return valor.get<std::string>();
}

void escribirTextoJSON(nlohmann::json& destino, std::string_view texto) { destino = std::string(texto); }

// Returns the value unchanged, so the check can sit inside the expression that writes it.
double numeroFinitoParaJSON(double valor) {
  if (!std::isfinite(valor)) {
    throw ErrorJSON(fmt::format("Unable to encode {} directly in JSON.", valor));
  }
  return valor;
}

}  // namespace travia

#pragma once

#include <cstdint>
#include <expected>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace travia {

// Raised by the to_json/from_json functions of the saved types when a value
// cannot be written or read; a document reader catches it at its top level
// (decodificarJSON does it for one value) and turns it into a failed read, so
// it never leaves the foundation layer.
class ErrorJSON : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Strict readers shared by the saved types. Each throws ErrorJSON when the
// member is missing or not of the required JSON type.
// Thread: any thread.
const nlohmann::json& miembroJSON(const nlohmann::json& objeto, std::string_view clave);
std::int64_t enteroJSON(const nlohmann::json& valor);  // whole numbers only (60 and 60.0, not 29.97)
std::uint32_t entero32SinSignoJSON(const nlohmann::json& valor);
// A whole number held within an int's range, for counts and rates a document may hold beyond it.
int enteroIntJSON(const nlohmann::json& valor);
double numeroJSON(const nlohmann::json& valor);  // any JSON number
bool boolJSON(const nlohmann::json& valor);
std::string textoJSON(const nlohmann::json& valor);

// Writes a text as the value; the saved enumerations write their raw text
// through it, so their header needs only the forward declarations.
void escribirTextoJSON(nlohmann::json& destino, std::string_view texto);

// Throws ErrorJSON for NaN and the infinities, which JSON cannot hold and
// nlohmann would silently write as null.
double numeroFinitoParaJSON(double valor);

// One value read through its from_json, with the error as a value. The
// document type is a template parameter only so that this header needs no
// more than the forward declarations; the caller has the whole library.
template <class T, class Json = nlohmann::json>
std::expected<T, std::string> decodificarJSON(const Json& j) {
  try {
    return j.template get<T>();
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace travia

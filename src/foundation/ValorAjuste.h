#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace travia {

// One setting value: a text, a number, an on/off flag or a colour 0xAARRGGBB.
// Thread: plain value, copied across threads.
class ValorAjuste {
 public:
  enum class Caso { texto, numero, booleano, color };

  // An empty text, so dictionaries can use operator[].
  ValorAjuste() = default;

  static ValorAjuste texto(std::string valor);
  static ValorAjuste numero(double valor);
  static ValorAjuste booleano(bool valor);
  static ValorAjuste color(std::uint32_t valor);

  Caso caso() const { return static_cast<Caso>(valor_.index()); }

  // The payload when the value is of that case, nothing otherwise.
  std::optional<std::string> texto() const;
  std::optional<double> numero() const;
  std::optional<bool> booleano() const;
  std::optional<std::uint32_t> color() const;

  // Same case and equal payloads: texts by canonical equivalence, numbers by
  // IEEE equality (0 == -0, NaN equals nothing). Deliberately unordered.
  friend bool operator==(const ValorAjuste& a, const ValorAjuste& b);

 private:
  std::variant<std::string, double, bool, std::uint32_t> valor_;
};

// Writes {"<caso>":{"_0":payload}}; throws ErrorJSON for a non-finite number.
void to_json(nlohmann::json& j, const ValorAjuste& v);
// Reads that form strictly; throws ErrorJSON ("Invalid number of keys found,
// expected one." when not exactly one case member is present).
void from_json(const nlohmann::json& j, ValorAjuste& v);

// A settings dictionary: setting key to value; a missing key means the
// component's default. Spelled as the plain map so that code writing
// std::map<std::string, ValorAjuste> and code using this name share one type.
using DiccionarioAjustes = std::map<std::string, ValorAjuste>;

// Tolerant readers: they never fail and fall back to the default given.
std::string textoCaptura(const DiccionarioAjustes& ajustes, std::string_view clave, std::string porDefecto = {});
double numeroCaptura(const DiccionarioAjustes& ajustes, std::string_view clave, double porDefecto = 0);
bool boolCaptura(const DiccionarioAjustes& ajustes, std::string_view clave, bool porDefecto = false);
std::uint32_t colorCaptura(const DiccionarioAjustes& ajustes, std::string_view clave,
                           std::uint32_t porDefecto = 0xFFFFFFFFu);
// The text split into lines (every Unicode line break), each trimmed of
// blanks, empty lines dropped.
std::vector<std::string> listaCaptura(const DiccionarioAjustes& ajustes, std::string_view clave);

// A C-locale floating-point literal that must fill the whole text ("2.5",
// "1e3", "-0x1p3", "inf"); nothing for " 2.5", "2,5" or "12px", whatever the
// process locale says.
std::optional<double> leerNumeroTexto(std::string_view texto);

}  // namespace travia

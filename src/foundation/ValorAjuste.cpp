/*
 * Holds one setting as a tagged variant, stores it as JSON under the name of its case, and reads
 * settings out of a dictionary with a fallback. The variant index is the link between the parts:
 * the case enumeration, the JSON names and the equality test all rely on the same order. JSON
 * reading is strict and throws, while the dictionary readers return the default on a missing key
 * or an unsuitable case. Numbers kept as text go through a locale-independent parser, and lists
 * are cut from one text by Unicode line breaks.
 */
#include "foundation/ValorAjuste.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include <nlohmann/json.hpp>

#include "foundation/LecturaJSON.h"
#include "platform/unicode/Unicode.h"

namespace travia {

ValorAjuste ValorAjuste::texto(std::string valor) {
  ValorAjuste v;
  // Alternatives are chosen by index, which must follow the order of Caso because caso() simply
  // casts the index; no implicit conversion between bool, double and integer can pick another one.
  v.valor_.emplace<0>(std::move(valor));
  return v;
}
ValorAjuste ValorAjuste::numero(double valor) {
  ValorAjuste v;
  v.valor_.emplace<1>(valor);
  return v;
}
ValorAjuste ValorAjuste::booleano(bool valor) {
  ValorAjuste v;
  v.valor_.emplace<2>(valor);
  return v;
}
ValorAjuste ValorAjuste::color(std::uint32_t valor) {
  ValorAjuste v;
  v.valor_.emplace<3>(valor);
  return v;
}

std::optional<std::string> ValorAjuste::texto() const {
  if (const auto* p = std::get_if<0>(&valor_)) return *p;
  return std::nullopt;
}
std::optional<double> ValorAjuste::numero() const {
  if (const auto* p = std::get_if<1>(&valor_)) return *p;
  return std::nullopt;
}
std::optional<bool> ValorAjuste::booleano() const {
  if (const auto* p = std::get_if<2>(&valor_)) return *p;
  return std::nullopt;
}
std::optional<std::uint32_t> ValorAjuste::color() const {
  if (const auto* p = std::get_if<3>(&valor_)) return *p;
  return std::nullopt;
}

bool operator==(const ValorAjuste& a, const ValorAjuste& b) {
  // Comparing the case first keeps the text "1", the number 1 and the colour 1 apart, and makes
  // the std::get calls below valid.
  if (a.valor_.index() != b.valor_.index()) return false;
  switch (a.valor_.index()) {
    case 0: return plataforma::textosEquivalentes(std::get<0>(a.valor_), std::get<0>(b.valor_));
    case 1: return std::get<1>(a.valor_) == std::get<1>(b.valor_);
    case 2: return std::get<2>(a.valor_) == std::get<2>(b.valor_);
    default: return std::get<3>(a.valor_) == std::get<3>(b.valor_);
  }
}

namespace {
// Indexed by the variant index when writing and by the loop counter when reading, so the order
// must match Caso. These strings are the stored format: renaming one makes existing documents
// unreadable.
constexpr const char* kCasos[] = {"texto", "numero", "bool", "color"};
}

void to_json(nlohmann::json& j, const ValorAjuste& v) {
  nlohmann::json carga;
  switch (v.caso()) {
    case ValorAjuste::Caso::texto: carga = *v.texto(); break;
    // A non-finite number throws here, before j is assigned, so the target keeps its former value.
    case ValorAjuste::Caso::numero: carga = numeroFinitoParaJSON(*v.numero()); break;
    case ValorAjuste::Caso::booleano: carga = *v.booleano(); break;
    case ValorAjuste::Caso::color: carga = *v.color(); break;
  }
  j = nlohmann::json::object();
  // The braces hold one pair whose first element is a string, which the JSON library builds as an
  // object rather than an array.
  j[kCasos[static_cast<int>(v.caso())]] = nlohmann::json{{"_0", std::move(carga)}};
}

void from_json(const nlohmann::json& j, ValorAjuste& v) {
  if (!j.is_object()) throw ErrorJSON("Expected to decode a dictionary but found another value instead.");
  int encontrado = -1;
  int presentes = 0;
  // The loop does not stop at the first match, since a second case name must be noticed and
  // refused.
  for (int i = 0; i < 4; ++i) {
    if (j.contains(kCasos[i])) {
      encontrado = i;
      ++presentes;
    }
  }
  // This check must precede the lookup below: with no match encontrado is still -1 and cannot
  // index the names.
  if (presentes != 1) throw ErrorJSON("Invalid number of keys found, expected one.");
  const nlohmann::json& carga = miembroJSON(j.at(kCasos[encontrado]), "_0");
  switch (encontrado) {
    case 0: v = ValorAjuste::texto(textoJSON(carga)); break;
    case 1: v = ValorAjuste::numero(numeroJSON(carga)); break;
    case 2: v = ValorAjuste::booleano(boolJSON(carga)); break;
    default: v = ValorAjuste::color(entero32SinSignoJSON(carga)); break;
  }
}

namespace {

locale_t localeC() {
  // Created once on first use, with thread-safe initialisation, and kept for the rest of the
  // process.
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// The fuzz builds' C++ library (clang's, before 17) reads no floating point with from_chars; there the C
// conversion under the fixed "C" locale stands in, which reads the same forms once signs and blanks are off.
std::from_chars_result leerDoble(const char* inicio, const char* fin, double& valor, std::chars_format formato) {
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 170000
  // strtod_l needs a terminated string, and the "0x" that the caller removed has to return for it
  // to read hexadecimal.
  const std::string copia = (formato == std::chars_format::hex ? "0x" : "") + std::string(inicio, fin);
  char* finStrtod = nullptr;
  // strtod reports a range error through errno but does not clear it on success, so an older value
  // would be mistaken for one.
  errno = 0;
  const double v = strtod_l(copia.c_str(), &finStrtod, localeC());
  const auto leidos = static_cast<std::size_t>(finStrtod - copia.c_str());
  // In hexadecimal, two characters or fewer means that nothing after the added prefix was read as
  // a digit.
  if (leidos == 0 || (formato == std::chars_format::hex && leidos <= 2)) return {inicio, std::errc::invalid_argument};
  valor = v;
  // The added prefix is discounted to point back into the caller's text: "1p3" is read as "0x1p3",
  // 5 characters, which gives inicio + 3.
  const char* ptr = inicio + (leidos - (formato == std::chars_format::hex ? 2 : 0));
  return {ptr, errno == ERANGE ? std::errc::result_out_of_range : std::errc()};
#else
  return std::from_chars(inicio, fin, valor, formato);
#endif
}

}  // namespace

std::optional<double> leerNumeroTexto(std::string_view texto) {
  if (texto.empty()) return std::nullopt;
  switch (texto.front()) {
    // strtod skips leading blanks and from_chars does not; refusing them here gives the same
    // answer on either route.
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r': case '\0': return std::nullopt;
    default: break;
  }
  std::string_view resto = texto;
  bool negativo = false;
  if (resto.front() == '+' || resto.front() == '-') {
    negativo = resto.front() == '-';
    resto.remove_prefix(1);
  }
  // from_chars takes neither a sign of its own here (one sign only) nor the "0x" prefix.
  if (resto.empty() || resto.front() == '+' || resto.front() == '-') return std::nullopt;
  auto formato = std::chars_format::general;
  // For "-0x1p3" the sign and prefix are gone by the time "1p3" is read as 8, and the sign is put
  // back at the end.
  if (resto.size() >= 2 && resto[0] == '0' && (resto[1] == 'x' || resto[1] == 'X')) {
    formato = std::chars_format::hex;
    resto.remove_prefix(2);
    if (resto.empty()) return std::nullopt;
  }
  double valor = 0;
  const char* fin = resto.data() + resto.size();
  auto [ptr, ec] = leerDoble(resto.data(), fin, valor, formato);
  // Tested before the error code so that trailing characters fail even when the number is out of
  // range; "12px" stops at the p.
  if (ptr != fin) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Overflow and underflow still read (as infinity or a tiny or zero value),
    // as the C conversion does; strtod_l under the fixed "C" locale gives
    // exactly that without consulting the process locale.
    const std::string copia(texto);
    // The copy still has its sign and prefix, so negativo is not applied on this route: "-1e400"
    // gives minus infinity directly.
    char* finStrtod = nullptr;
    valor = strtod_l(copia.c_str(), &finStrtod, localeC());
    if (finStrtod != copia.c_str() + copia.size()) return std::nullopt;
    return valor;
  }
  if (ec != std::errc()) return std::nullopt;
  return negativo ? -valor : valor;
}

std::string textoCaptura(const DiccionarioAjustes& ajustes, std::string_view clave, std::string porDefecto) {
  auto it = ajustes.find(std::string(clave));
  if (it != ajustes.end()) {
    // The getter returned a copy, so moving from it leaves the dictionary untouched.
    if (auto t = it->second.texto()) return std::move(*t);
  }
  return porDefecto;
}

double numeroCaptura(const DiccionarioAjustes& ajustes, std::string_view clave, double porDefecto) {
  auto it = ajustes.find(std::string(clave));
  if (it == ajustes.end()) return porDefecto;
  if (auto n = it->second.numero()) return *n;
  // This is the one reader that converts between cases: text that parses as a number counts, while
  // flags and colours give the default.
  if (auto t = it->second.texto()) return leerNumeroTexto(*t).value_or(porDefecto);
  return porDefecto;
}

bool boolCaptura(const DiccionarioAjustes& ajustes, std::string_view clave, bool porDefecto) {
  auto it = ajustes.find(std::string(clave));
  if (it != ajustes.end()) {
    // The condition tests whether a flag is present, not its value, so a stored false wins over a
    // default of true.
    if (auto b = it->second.booleano()) return *b;
  }
  return porDefecto;
}

std::uint32_t colorCaptura(const DiccionarioAjustes& ajustes, std::string_view clave, std::uint32_t porDefecto) {
  auto it = ajustes.find(std::string(clave));
  if (it != ajustes.end()) {
    if (auto c = it->second.color()) return *c;
  }
  return porDefecto;
}

namespace {

// One scalar decoded from UTF-8 at i (advancing i); an invalid byte stands for
// itself so that broken text still splits and trims predictably.
char32_t siguienteEscalar(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  auto continua = [&](std::size_t k) {
    // The bounds test comes first, so a sequence cut off at the end of the text is not read past
    // it.
    return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
  };
  auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
  // Lead bytes 0xC0 and 0xC1 are left out because they could only encode ASCII in an overlong
  // form.
  if (b0 >= 0xC2 && b0 < 0xE0 && continua(1)) {
    char32_t c = ((b0 & 0x1F) << 6) | byte(1);
    i += 2;
    return c;
  }
  if (b0 >= 0xE0 && b0 < 0xF0 && continua(1) && continua(2)) {
    // For example, E2 80 A8 gives 0x2000 | 0 | 0x28 = 0x2028, the line separator.
    char32_t c = ((b0 & 0x0F) << 12) | (byte(1) << 6) | byte(2);
    i += 3;
    return c;
  }
  if (b0 >= 0xF0 && b0 < 0xF5 && continua(1) && continua(2) && continua(3)) {
    char32_t c = ((b0 & 0x07) << 18) | (byte(1) << 12) | (byte(2) << 6) | byte(3);
    i += 4;
    return c;
  }
  // ASCII also ends here. Advancing by at least one byte is what guarantees that the callers'
  // loops finish.
  i += 1;
  return b0;
}

bool esSaltoLinea(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The Unicode space separators (general category Zs) and the horizontal tab.
bool esBlanco(char32_t c) {
  return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

void agregarRecortado(std::string_view pieza, std::vector<std::string>& salida) {
  // Find the first and last non-blank scalars by byte offset.
  std::size_t inicio = std::string_view::npos;
  std::size_t fin = 0;
  for (std::size_t i = 0; i < pieza.size();) {
    const std::size_t antes = i;
    if (!esBlanco(siguienteEscalar(pieza, i))) {
      if (inicio == std::string_view::npos) inicio = antes;
      // fin is the offset after the whole scalar, so a multi-byte last character is not cut. For "
      // b  " the range is 2 to 3; inner blanks are kept because a later non-blank moves fin past
      // them.
      fin = i;
    }
  }
  // If inicio was never set, the piece was empty or all blanks and nothing is added.
  if (inicio != std::string_view::npos) salida.emplace_back(pieza.substr(inicio, fin - inicio));
}

}  // namespace

std::vector<std::string> listaCaptura(const DiccionarioAjustes& ajustes, std::string_view clave) {
  std::vector<std::string> salida;
  auto it = ajustes.find(std::string(clave));
  if (it == ajustes.end()) return salida;
  auto texto = it->second.texto();
  if (!texto) return salida;
  // The view points into the local copy in texto, which must live until the last piece has been
  // copied out.
  const std::string_view s = *texto;
  // CR LF is one break in the text's characters; as two breaks it only adds an
  // empty piece, which is dropped anyway.
  std::size_t inicioPieza = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t antes = i;
    if (esSaltoLinea(siguienteEscalar(s, i))) {
      // The piece ends before the break and the next one starts after it, however many bytes the
      // break takes.
      agregarRecortado(s.substr(inicioPieza, antes - inicioPieza), salida);
      inicioPieza = i;
    }
  }
  // The text after the last break has no break of its own to trigger it; when the text ends in a
  // break this piece is empty and is dropped.
  agregarRecortado(s.substr(inicioPieza), salida);
  return salida;
}

}  // namespace travia

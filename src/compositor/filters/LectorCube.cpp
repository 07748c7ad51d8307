#include "compositor/filters/LectorCube.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <system_error>

#if defined(_LIBCPP_VERSION)
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <string>
#include <locale.h>
#endif

namespace travia {

namespace {

constexpr std::size_t kEntradasMaximas =
    std::size_t{kLadoMaximoLUT} * kLadoMaximoLUT * kLadoMaximoLUT * 4;

// Length of the line break at p, 0 when there is none: LF, CR, CR LF, VT, FF,
// NEL (U+0085), LS (U+2028), PS (U+2029).
std::size_t salto(std::string_view t, std::size_t p) {
  const auto c = static_cast<unsigned char>(t[p]);
  if (c == '\n' || c == '\v' || c == '\f') return 1;
  if (c == '\r') return p + 1 < t.size() && t[p + 1] == '\n' ? 2 : 1;
  if (c == 0xC2 && p + 1 < t.size() && static_cast<unsigned char>(t[p + 1]) == 0x85) return 2;
  if (c == 0xE2 && p + 2 < t.size() && static_cast<unsigned char>(t[p + 1]) == 0x80) {
    const auto d = static_cast<unsigned char>(t[p + 2]);
    if (d == 0xA8 || d == 0xA9) return 3;
  }
  return 0;
}

std::string_view recortar(std::string_view s) {
  const auto primero = s.find_first_not_of(" \t");
  if (primero == std::string_view::npos) return {};
  const auto ultimo = s.find_last_not_of(" \t");
  return s.substr(primero, ultimo - primero + 1);
}

// A leading '+' is accepted as decimal readers do; from_chars does not.
std::string_view sinMas(std::string_view s) { return s.size() > 1 && s[0] == '+' && s[1] != '-' ? s.substr(1) : s; }

std::optional<std::int64_t> entero(std::string_view s) {
  s = sinMas(s);
  std::int64_t v = 0;
  const auto [fin, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || fin != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// Only finite numbers count: an infinite or undefined entry would make the
// whole table meaningless.
std::optional<float> real(std::string_view s) {
  s = sinMas(s);
  float v = 0;
#if defined(_LIBCPP_VERSION)
  // libc++ (used only by the fuzzing build) reads no floating point with
  // from_chars; strtof in the C locale reads the same texts here.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  if (s.empty() || std::isspace(static_cast<unsigned char>(s[0]))) return std::nullopt;
  const std::string copia(s);
  char* fin = nullptr;
  v = strtof_l(copia.c_str(), &fin, c);
  if (fin != copia.c_str() + copia.size() || !std::isfinite(v)) return std::nullopt;
#else
  const auto [fin, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || fin != s.data() + s.size() || s.empty() || !std::isfinite(v)) return std::nullopt;
#endif
  return v;
}

// Tokens separated by runs of spaces (a tab is part of a token).
template <class F>
void paraCadaPalabra(std::string_view linea, F&& f) {
  std::size_t p = 0;
  while (p < linea.size()) {
    while (p < linea.size() && linea[p] == ' ') ++p;
    if (p >= linea.size()) break;
    const std::size_t q = std::min(linea.find(' ', p), linea.size());
    f(linea.substr(p, q - p));
    p = q;
  }
}

}  // namespace

std::expected<TablaLUT, ErrorLUT> leerTextoCube(std::string_view texto) {
  std::int64_t lado = 0;
  std::array<float, 3> minimo{0, 0, 0}, maximo{1, 1, 1};
  std::vector<float> entradas;

  std::size_t inicio = 0;
  while (inicio <= texto.size()) {
    std::size_t fin = inicio, largoSalto = 0;
    while (fin < texto.size() && (largoSalto = salto(texto, fin)) == 0) ++fin;
    const std::string_view linea = recortar(texto.substr(inicio, fin - inicio));
    inicio = fin + (fin < texto.size() ? largoSalto : 1);
    if (linea.empty() || linea.starts_with('#') || linea.starts_with("TITLE")) continue;

    std::string_view primera;
    std::array<float, 3> numeros{};
    int cuantos = 0;
    int palabras = 0;
    std::string_view segunda;
    paraCadaPalabra(linea, [&](std::string_view palabra) {
      if (palabras == 0) primera = palabra;
      if (palabras == 1) segunda = palabra;
      ++palabras;
      // The keyword lines read the numbers after the keyword; a data line reads
      // all of them. Counting goes on past three so four numbers are not three.
      if (auto v = real(palabra)) {
        if (cuantos < 3) numeros[static_cast<std::size_t>(cuantos)] = *v;
        ++cuantos;
      }
    });

    if (primera == "LUT_3D_SIZE") {
      lado = palabras > 1 ? entero(segunda).value_or(0) : 0;
    } else if (primera == "LUT_1D_SIZE") {
      return std::unexpected(ErrorLUT::unaDimension);
    } else if (primera == "DOMAIN_MIN" || primera == "DOMAIN_MAX") {
      // Fewer than three numbers cannot describe a domain: the line is left out.
      if (cuantos >= 3) (primera == "DOMAIN_MIN" ? minimo : maximo) = numeros;
    } else if (cuantos == 3) {
      if (entradas.size() + 4 > kEntradasMaximas) return std::unexpected(ErrorLUT::cubeInvalido);
      std::array<float, 3> v{};
      for (std::size_t k = 0; k < 3; ++k) v[k] = (numeros[k] - minimo[k]) / std::max(maximo[k] - minimo[k], 0.000001f);
      // A domain so wide the division overflows gives no entry, so the count fails.
      if (!std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); })) continue;
      entradas.insert(entradas.end(), {v[0], v[1], v[2], 1.0f});
    }
  }

  if (lado < 2 || lado > kLadoMaximoLUT) return std::unexpected(ErrorLUT::cubeInvalido);
  if (entradas.size() != static_cast<std::size_t>(lado * lado * lado * 4)) return std::unexpected(ErrorLUT::cubeInvalido);
  return TablaLUT{static_cast<int>(lado), std::move(entradas)};
}

}  // namespace travia

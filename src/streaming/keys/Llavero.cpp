/*
 * Passes stream keys to and from the platform's secret store. Reading folds every failure into the
 * empty text, so a caller of leer cannot tell a missing key from a keyring that did not answer.
 */
#include "streaming/keys/Llavero.h"

#include <cstdint>
#include <utility>

namespace travia {

namespace {

constexpr std::string_view kEtiqueta = "Quelmara Travia: clave de transmisión";

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool esUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<std::uint8_t>(s[i]);
    std::size_t largo;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      largo = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      largo = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      largo = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + largo > s.size()) return false;
    for (std::size_t k = 1; k < largo; ++k) {
      const auto t = static_cast<std::uint8_t>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (t & 0x3F);
    }
    // The lead byte alone cannot rule these out: ED A0 80 decodes to the surrogate 0xD800, F0 82
    // 82 AC to 0x20AC, which fits three bytes, and F4 can lead past 0x10FFFF.
    if ((largo == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (largo == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += largo;
  }
  return true;
}

}  // namespace

std::expected<void, plataforma::ErrorSecretos> Llavero::guardar(std::string_view valor, std::string_view para) {
  if (valor.empty()) return plataforma::borrarSecreto(kServicio, para, espera_);
  return plataforma::guardarSecreto(kServicio, para, valor, kEtiqueta, espera_);
}

std::string Llavero::leer(std::string_view cuenta) {
  auto leido = plataforma::leerSecreto(kServicio, cuenta, espera_);
  if (!leido || !*leido || !esUtf8(**leido)) return {};
  return std::move(**leido);
}

}  // namespace travia

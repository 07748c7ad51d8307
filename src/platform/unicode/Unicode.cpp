/*
 * Compares, normalizes, lower-cases, trims and orders UTF-8 text with ICU. The functions that
 * convert text check it with esUtf8Valido first, turn it into ICU's UTF-16 string, work on that
 * and convert back; several skip ICU altogether for pure ASCII. Ordering uses two separate
 * collators, one shared by the process for sort keys and one per thread for direct comparison.
 * Both are built on first use, and both have a simpler order to fall back on when ICU cannot
 * supply them.
 */
#include "platform/unicode/Unicode.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace travia::plataforma {
namespace {

bool esAscii(std::string_view s) {
  // The cast matters where char is signed: there the byte 0xC3 would read as -61 and pass for
  // ASCII. Empty text counts as ASCII.
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool esUtf8Valido(std::string_view s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto n = static_cast<std::int32_t>(s.size());
  std::int32_t i = 0;
  while (i < n) {
    UChar32 c;
    // Moves i past one code point and leaves c negative for an ill-formed sequence, including one
    // cut short by the end of the text.
    U8_NEXT(p, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

// Needs valid UTF-8, which its callers check first: fromUTF8 replaces bad bytes with U+FFFD, so
// two different broken texts could come out equal. An empty optional means that ICU reported an
// error.
std::optional<std::string> nfc(std::string_view s) {
  UErrorCode error = U_ZERO_ERROR;
  // ICU owns this shared instance, so it must not be deleted.
  const icu::Normalizer2* normalizador = icu::Normalizer2::getNFCInstance(error);
  if (U_FAILURE(error)) return std::nullopt;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
  icu::UnicodeString normal = normalizador->normalize(u, error);
  if (U_FAILURE(error)) return std::nullopt;
  std::string salida;
  normal.toUTF8String(salida);
  return salida;
}

}  // namespace

bool textosEquivalentes(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Pure ASCII is already in NFC: skip ICU on the common path.
  if (esAscii(a) && esAscii(b)) return false;
  if (!esUtf8Valido(a) || !esUtf8Valido(b)) return false;
  auto na = nfc(a);
  auto nb = nfc(b);
  return na && nb && *na == *nb;
}

std::string formaNFC(std::string_view texto) {
  if (esAscii(texto) || !esUtf8Valido(texto)) return std::string(texto);
  return nfc(texto).value_or(std::string(texto));
}

std::string minusculas(std::string_view texto) {
  if (esAscii(texto)) {
    std::string salida(texto);
    for (char& c : salida) {
      // Shifts by the distance between the two cases: 'Q' is 81, and 81 - 65 + 97 gives 113, 'q'.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return salida;
  }
  if (!esUtf8Valido(texto)) return std::string(texto);
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(texto.data(), static_cast<std::int32_t>(texto.size())));
  // The root locale keeps language-specific rules out: under Turkish rules "I" would become a
  // dotless "ı".
  u.toLower(icu::Locale::getRoot());
  std::string salida;
  u.toUTF8String(salida);
  return salida;
}

// The result points into the caller's bytes and is valid only as long as they are. For a space,
// "a" and a no-break space (4 bytes), inicio stops at 1 and fin drops from 4 to 2, which leaves
// the one byte of "a".
std::string_view recortarBlancos(std::string_view texto) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(texto.data());
  const auto n = static_cast<std::int32_t>(texto.size());
  std::int32_t inicio = 0;
  while (inicio < n) {
    // U8_NEXT moves the index it is given, so it works on a copy; inicio advances only once the
    // code point is known to be blank.
    std::int32_t siguiente = inicio;
    UChar32 c;
    U8_NEXT(p, siguiente, n, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    inicio = siguiente;
  }
  std::int32_t fin = n;
  while (fin > inicio) {
    std::int32_t anterior = fin;
    UChar32 c;
    // Stepping back is bounded by inicio, so it never enters the blanks already dropped. For text
    // that is all blanks, inicio has reached the end and this loop does not run.
    U8_PREV(p, inicio, anterior, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    fin = anterior;
  }
  return texto.substr(static_cast<std::size_t>(inicio), static_cast<std::size_t>(fin - inicio));
}

std::string normalizarNFC(std::string_view texto) {
  if (esAscii(texto) || !esUtf8Valido(texto)) return std::string(texto);
  return nfc(texto).value_or(std::string(texto));
}

std::string claveOrdenSinMayusculas(std::string_view texto) {
  // One collator for the process: building one loads the locale's tables.
  // Its const members may be called from several threads at once.
  static const icu::Collator* const colador = [] {
    UErrorCode error = U_ZERO_ERROR;
    icu::Collator* c = icu::Collator::createInstance(icu::Locale::getDefault(), error);
    // A null result is kept as well: the static is set once, so later calls go on using the
    // minusculas fallback without trying again.
    if (U_FAILURE(error) || c == nullptr) return static_cast<icu::Collator*>(nullptr);
    // Secondary strength: letters and accents count, case does not.
    c->setStrength(icu::Collator::SECONDARY);
    return c;
  }();
  if (colador == nullptr || !esUtf8Valido(texto)) return minusculas(texto);
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(texto.data(), static_cast<std::int32_t>(texto.size())));
  std::string clave(64, '\0');
  // getSortKey returns the length it needs, terminator included, even when the buffer is too
  // small. A return of 90 therefore means growing from 64 to 90 bytes and asking again, and the
  // finished key has 89.
  std::int32_t n = colador->getSortKey(u, reinterpret_cast<std::uint8_t*>(clave.data()),
                                       static_cast<std::int32_t>(clave.size()));
  if (n > static_cast<std::int32_t>(clave.size())) {
    clave.resize(static_cast<std::size_t>(n));
    n = colador->getSortKey(u, reinterpret_cast<std::uint8_t*>(clave.data()), n);
  }
  // The key ends in a zero byte that plays no part in the order.
  clave.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);
  return clave;
}

int compararNombresArchivo(std::string_view a, std::string_view b) {
  // One collator per thread: ICU collators are not safe to share while they compare.
  thread_local std::unique_ptr<icu::Collator> collator = [] {
    UErrorCode error = U_ZERO_ERROR;
    // The C locale reaches ICU as en_US_POSIX, whose collation is byte
    // order; a file browser there still sorts like the root collation.
    icu::Locale lugar = icu::Locale::getDefault();
    if (std::string_view(lugar.getName()).find("POSIX") != std::string_view::npos) lugar = icu::Locale::getRoot();
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(lugar, error));
    if (U_FAILURE(error) || !c) return std::unique_ptr<icu::Collator>{};
    c->setStrength(icu::Collator::SECONDARY);
    c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, error);
    return c;
  }();
  // Plain byte order has no notion of numbers: here "b10" comes before "b2".
  if (!collator) return a.compare(b);
  UErrorCode error = U_ZERO_ERROR;
  const auto r = collator->compareUTF8(icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())),
                                       icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())), error);
  if (U_FAILURE(error)) return a.compare(b);
  // Zero does not mean identical bytes: "A.txt" and "a.txt" are level at secondary strength, so a
  // caller that needs a strict order has to break the tie itself.
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

}  // namespace travia::plataforma

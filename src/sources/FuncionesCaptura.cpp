/*
 * Turns text that people typed, pasted or stored into values a source can use: a plain file path,
 * or a picture size. Both readers trim Unicode blanks, and neither reports an error: a path that
 * cannot be decoded stays as text, and a size that cannot be read gives nothing. The remaining
 * function is the lock check made before waiting for the main thread.
 */
#include "sources/FuncionesCaptura.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "compositor/MotorGraficoComposicion.h"
#include "foundation/ValorAjuste.h"
#include "platform/files/Archivos.h"
#include "platform/unicode/Unicode.h"

namespace travia {

namespace {

constexpr double ladoMaximo = 16384;

// Unicode blanks too: a path pasted from elsewhere can carry a no-break space.
std::string_view recortar(std::string_view t) { return plataforma::recortarBlancos(t); }

// Gives 0 to 15, or -1 for anything else, which callers use to validate before they combine
// digits.
int valorHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Characters an address may carry as they are (RFC 3986 unreserved,
// sub-delims, ':', '@', '/', '?', '#'); a blank or a stray '%' makes the
// text no address.
bool caracterDeDireccion(unsigned char c) {
  // Takes an unsigned char because std::isalnum is undefined for negative values.
  if (std::isalnum(c) != 0) return true;
  switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/':
    case '?':
    case '#': return true;
    default: return c >= 0x80;  // already-encoded UTF-8 of a hand-written address
  }
}

// The decoded path of a "file://" address; nothing when it does not parse.
std::optional<std::string> rutaDeDireccion(std::string_view direccion) {
  // The caller has already checked the prefix; without those 7 characters substr could throw.
  std::string_view resto = direccion.substr(7);  // after "file://"
  const auto barra = resto.find('/');
  const std::string_view anfitrion = resto.substr(0, barra);
  if (!(anfitrion.empty() || anfitrion == "localhost")) return std::nullopt;
  if (barra == std::string_view::npos) return std::string{};
  std::string_view camino = resto.substr(barra);
  for (std::size_t i = 0; i < camino.size(); ++i) {
    const auto c = static_cast<unsigned char>(camino[i]);
    if (c == '%') {
      // Both digits must exist: in \"/a%2\" the '%' is at 2 and the size is 4, so 2 + 2 >= 4
      // rejects it.
      if (i + 2 >= camino.size() || valorHex(camino[i + 1]) < 0 || valorHex(camino[i + 2]) < 0) return std::nullopt;
    } else if (!caracterDeDireccion(c)) {
      return std::nullopt;
    }
  }
  // Cut before decoding, so an encoded \"%3F\" or \"%23\" stays part of the file name.
  camino = camino.substr(0, camino.find_first_of("?#"));
  std::string salida;
  salida.reserve(camino.size());
  for (std::size_t i = 0; i < camino.size(); ++i) {
    if (camino[i] == '%') {
      // \"%C3\" gives 12 * 16 + 3 = 195, one byte of a UTF-8 character. The digits were validated
      // above, so no -1 gets here.
      salida.push_back(static_cast<char>(valorHex(camino[i + 1]) * 16 + valorHex(camino[i + 2])));
      i += 2;
    } else {
      salida.push_back(camino[i]);
    }
  }
  return salida;
}

}  // namespace

std::string rutaCaptura(std::string_view texto) {
  std::string ruta(recortar(texto));
  if (ruta.starts_with("file://")) {
    if (auto camino = rutaDeDireccion(ruta)) ruta = std::move(*camino);
  }
  if (ruta == "~" || ruta.starts_with("~/")) {
    const std::string personal = plataforma::carpetaPersonal().string();
    if (!personal.empty()) ruta = personal + ruta.substr(1);
  }
  return ruta;
}

std::optional<Tamano> tamanoDesdeTextoCaptura(std::string_view texto) {
  std::string minusculas;
  minusculas.reserve(texto.size());
  for (std::size_t i = 0; i < texto.size(); ++i) {
    // The sign takes two bytes in UTF-8; the extra ++i skips the second.
    if (texto.substr(i, 2) == "\xC3\x97") {  // "×"
      minusculas.push_back('x');
      ++i;
    } else {
      const char c = texto[i];
      minusculas.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
  }
  std::vector<double> numeros;
  std::string_view resto = minusculas;
  while (!resto.empty()) {
    const auto corte = resto.find('x');
    const std::string_view pieza = recortar(resto.substr(0, corte));
    resto = corte == std::string_view::npos ? std::string_view{} : resto.substr(corte + 1);
    // Repeated separators leave empty pieces, so \"xx800xx600xx\" still yields 800 and 600.
    if (pieza.empty()) continue;
    if (const auto n = leerNumeroTexto(pieza)) numeros.push_back(*n);
  }
  // Counted after the whole text is read, so a third number invalidates the size instead of being
  // ignored.
  if (numeros.size() != 2) return std::nullopt;
  // "inf x 1080" reads as numbers; a size must still be one a picture can have.
  for (const double n : numeros) {
    if (!std::isfinite(n) || n <= 0 || n > ladoMaximo) return std::nullopt;
  }
  return Tamano{numeros[0], numeros[1]};
}

namespace detalle {

void comprobarSinCerrojoComposicion(const char* quien) {
#if defined(TRAVIA_COMPROBAR_HILOS)
  if (cerrojoComposicion().retenidoPorEsteHilo()) {
    std::fprintf(stderr, "%s: llamado con cerrojoComposicion tomado; el hilo principal también lo toma\n", quien);
    std::abort();
  }
#else
  static_cast<void>(quien);
#endif
}

}  // namespace detalle

}  // namespace travia

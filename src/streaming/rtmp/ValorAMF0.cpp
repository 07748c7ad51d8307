/*
 * Converts between typed AMF0 values and their bytes. Writing walks a value recursively, emitting
 * a marker byte and then its content; reading runs a cursor over its own copy of the data and
 * recurses for objects and arrays. The reader keeps what it managed to decode when data ends
 * early, and its depth and value limits are shared by the whole read. Text is repaired to valid
 * UTF-8 on the way in, so a string with bad bytes does not read back byte for byte.
 */
#include "streaming/rtmp/ValorAMF0.h"

#include "platform/bytes/OrdenBytes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace travia {

ValorAMF0 ValorAMF0::deNumero(double v) {
  ValorAMF0 r;
  r.tipo_ = Tipo::numero;
  r.numero_ = v;
  return r;
}

ValorAMF0 ValorAMF0::deBooleano(bool v) {
  ValorAMF0 r;
  r.tipo_ = Tipo::booleano;
  r.booleano_ = v;
  return r;
}

ValorAMF0 ValorAMF0::deCadena(std::string v) {
  ValorAMF0 r;
  r.tipo_ = Tipo::cadena;
  r.cadena_ = std::move(v);
  return r;
}

ValorAMF0 ValorAMF0::deObjeto(std::vector<PropiedadAMF0> v) {
  ValorAMF0 r;
  r.tipo_ = Tipo::objeto;
  r.propiedades_ = std::move(v);
  return r;
}

ValorAMF0 ValorAMF0::deArregloECMA(std::vector<PropiedadAMF0> v) {
  ValorAMF0 r;
  r.tipo_ = Tipo::arregloECMA;
  r.propiedades_ = std::move(v);
  return r;
}

ValorAMF0 ValorAMF0::deArregloEstricto(std::vector<ValorAMF0> v) {
  ValorAMF0 r;
  r.tipo_ = Tipo::arregloEstricto;
  r.elementos_ = std::move(v);
  return r;
}

ValorAMF0 ValorAMF0::nulo() { return ValorAMF0{}; }

ValorAMF0 ValorAMF0::indefinido() {
  ValorAMF0 r;
  r.tipo_ = Tipo::indefinido;
  return r;
}

std::optional<double> ValorAMF0::numero() const {
  if (tipo_ != Tipo::numero) return std::nullopt;
  return numero_;
}

std::optional<std::string> ValorAMF0::cadena() const {
  if (tipo_ != Tipo::cadena) return std::nullopt;
  return cadena_;
}

// A linear scan, so with duplicate keys the earliest pair wins. The pointer refers into this value
// and is valid only while the value lives unchanged.
const ValorAMF0* ValorAMF0::operator[](std::string_view clave) const {
  if (tipo_ != Tipo::objeto && tipo_ != Tipo::arregloECMA) return nullptr;
  for (const auto& p : propiedades_) {
    if (p.clave == clave) return &p.valor;
  }
  return nullptr;
}

// Only the member belonging to the type is compared. An object and an ECMA array with the same
// pairs differ, because the types are checked first.
bool ValorAMF0::operator==(const ValorAMF0& o) const {
  if (tipo_ != o.tipo_) return false;
  switch (tipo_) {
    // Plain floating-point comparison: NaN differs from itself, and 0 equals -0.
    case Tipo::numero: return numero_ == o.numero_;
    case Tipo::booleano: return booleano_ == o.booleano_;
    case Tipo::cadena: return cadena_ == o.cadena_;
    case Tipo::objeto:
    case Tipo::arregloECMA: return propiedades_ == o.propiedades_;
    case Tipo::arregloEstricto: return elementos_ == o.elementos_;
    case Tipo::nulo:
    case Tipo::indefinido: return true;
  }
  return false;
}

namespace {

void escribirPropiedades(const std::vector<PropiedadAMF0>& props, Bytes& en) {
  for (const auto& p : props) {
    // The length field has two bytes, so a longer key is cut to its first 65535 bytes.
    const std::size_t n = std::min<std::size_t>(p.clave.size(), 65535);
    plataforma::agregarBE16(en, static_cast<std::uint16_t>(n));
    en.insert(en.end(), p.clave.begin(), p.clave.begin() + static_cast<std::ptrdiff_t>(n));
    CodificadorAMF0::escribir(p.valor, en);
  }
  // An empty key followed by the end marker closes both objects and ECMA arrays.
  en.insert(en.end(), {0x00, 0x00, 0x09});
}

}  // namespace

namespace CodificadorAMF0 {

Bytes codificar(const std::vector<ValorAMF0>& valores) {
  Bytes r;
  for (const auto& v : valores) escribir(v, r);
  return r;
}

void escribir(const ValorAMF0& v, Bytes& en) {
  switch (v.tipo()) {
    case ValorAMF0::Tipo::numero:
      en.push_back(0x00);
      // The bits of the double are sent as they are, most significant byte first: 1.0 becomes 3F
      // F0 and six zero bytes.
      plataforma::agregarBE64(en, std::bit_cast<std::uint64_t>(*v.numero()));
      break;
    case ValorAMF0::Tipo::booleano:
      en.push_back(0x01);
      en.push_back(v.booleano() ? 0x01 : 0x00);
      break;
    case ValorAMF0::Tipo::cadena: {
      const std::string s = *v.cadena();
      // The short form has a two-byte length. 70000 bytes need the long form, whose length is
      // written as 00 01 11 70.
      if (s.size() < 65536) {
        en.push_back(0x02);
        plataforma::agregarBE16(en, static_cast<std::uint16_t>(s.size()));
      } else {
        en.push_back(0x0C);
        plataforma::agregarBE32(en, static_cast<std::uint32_t>(s.size()));
      }
      en.insert(en.end(), s.begin(), s.end());
      break;
    }
    case ValorAMF0::Tipo::objeto:
      en.push_back(0x03);
      escribirPropiedades(v.propiedades(), en);
      break;
    case ValorAMF0::Tipo::arregloECMA:
      en.push_back(0x08);
      // The pair count comes before the pairs, yet the end marker is still written after them; the
      // reader here relies on that marker and skips the count.
      plataforma::agregarBE32(en, static_cast<std::uint32_t>(v.propiedades().size()));
      escribirPropiedades(v.propiedades(), en);
      break;
    case ValorAMF0::Tipo::arregloEstricto:
      en.push_back(0x0A);
      plataforma::agregarBE32(en, static_cast<std::uint32_t>(v.elementos().size()));
      for (const auto& e : v.elementos()) escribir(e, en);
      break;
    case ValorAMF0::Tipo::nulo: en.push_back(0x05); break;
    case ValorAMF0::Tipo::indefinido: en.push_back(0x06); break;
  }
}

}  // namespace CodificadorAMF0

// Walks the input one sequence at a time: the lead byte fixes the expected length and the range of
// the second byte, and later bytes must be 0x80 to 0xBF. The result can be longer than n, since
// one bad byte becomes three.
std::string utf8ConReemplazo(const std::uint8_t* p, std::size_t n) {
  static constexpr char reemplazo[] = "\xEF\xBF\xBD";
  std::string r;
  r.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t c = p[i];
    if (c < 0x80) {
      r.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    std::size_t largo = 0;
    std::uint8_t bajo = 0x80, alto = 0xBF;  // bounds of the second byte
    // 0xC0 and 0xC1 could only begin overlong forms, so they keep largo at 0 and are replaced.
    if (c >= 0xC2 && c <= 0xDF) {
      largo = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      largo = 3;
      // A second byte below 0xA0 would encode a value that fits in two bytes; the 0x90 bound for
      // 0xF0 does the same for three.
      if (c == 0xE0) bajo = 0xA0;
      if (c == 0xED) alto = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      largo = 4;
      if (c == 0xF0) bajo = 0x90;
      // Anything higher would pass U+10FFFF, the last code point.
      if (c == 0xF4) alto = 0x8F;
    }
    // Counts the lead byte too, so even a wholly invalid byte advances the cursor by one and the
    // loop ends.
    std::size_t validos = 1;
    if (largo != 0) {
      while (validos < largo && i + validos < n) {
        const std::uint8_t s = p[i + validos];
        const std::uint8_t lo = validos == 1 ? bajo : 0x80;
        const std::uint8_t hi = validos == 1 ? alto : 0xBF;
        // The offending byte is not consumed: in E2 41 the E2 is replaced and 41 is then read as
        // the letter A.
        if (s < lo || s > hi) break;
        ++validos;
      }
    }
    if (largo != 0 && validos == largo) {
      r.append(reinterpret_cast<const char*>(p + i), largo);
      i += largo;
    } else {
      // One replacement per maximal invalid prefix, as the common decoders do.
      r.append(reemplazo);
      i += validos;
    }
  }
  return r;
}

// Stops at the first value that cannot be read, whether the data ended, the marker is unknown or a
// limit was hit; the caller gets the values before it and no sign of which case it was.
std::vector<ValorAMF0> LectorAMF0::decodificarTodo(const Bytes& datos) {
  LectorAMF0 lector(datos);
  std::vector<ValorAMF0> r;
  while (auto v = lector.leer()) r.push_back(std::move(*v));
  return r;
}

std::optional<ValorAMF0> LectorAMF0::leer() { return leerValor(0); }

// The caller must have checked quedan(n). The cursor moves by the input length, not by the length
// of the repaired string.
std::string LectorAMF0::leerUtf8(std::size_t n) {
  std::string s = utf8ConReemplazo(b.data() + i, n);
  i += n;
  return s;
}

// Reads one marker and its content. Each length is checked before its bytes are touched, which
// also keeps i at or below b.size(); quedan subtracts the two as unsigned numbers and would wrap
// otherwise.
std::optional<ValorAMF0> LectorAMF0::leerValor(int profundidad) {
  if (!quedan(1)) return std::nullopt;
  if (profundidad > profundidadMaxima || leidos_ >= valoresMaximos) {
    // Nesting this deep or this many values is hostile: nothing after it is read either.
    i = b.size();
    return std::nullopt;
  }
  // A container counts before its children, so the limit covers nested and top-level values alike.
  ++leidos_;
  const std::uint8_t marca = b[i++];
  // Reads n bytes big-endian and moves past them; it does no bounds check, so quedan(n) has to
  // come first.
  auto be = [&](std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < n; ++k) v = (v << 8) | b[i + k];
    i += n;
    return v;
  };
  switch (marca) {
    case 0x00:
      if (!quedan(8)) return std::nullopt;
      return ValorAMF0::deNumero(std::bit_cast<double>(be(8)));
    case 0x01:
      if (!quedan(1)) return std::nullopt;
      return ValorAMF0::deBooleano(b[i++] != 0);
    case 0x02:
    case 0x0C: {
      const std::size_t ancho = marca == 0x02 ? 2 : 4;
      if (!quedan(ancho)) return std::nullopt;
      const std::size_t n = be(ancho);
      // Checked before any string is built, so a large announced length over short data allocates
      // nothing.
      if (!quedan(n)) return std::nullopt;
      return ValorAMF0::deCadena(leerUtf8(n));
    }
    case 0x03:
      return ValorAMF0::deObjeto(leerPropiedades(profundidad + 1));
    case 0x05:
      return ValorAMF0::nulo();
    case 0x06:
      return ValorAMF0::indefinido();
    case 0x08:
      if (!quedan(4)) return std::nullopt;
      // The announced count of an ECMA array is ignored; its pairs are read up to the end marker,
      // as in an object.
      i += 4;
      return ValorAMF0::deArregloECMA(leerPropiedades(profundidad + 1));
    case 0x0A: {
      if (!quedan(4)) return std::nullopt;
      const std::uint64_t cuenta = be(4);
      std::vector<ValorAMF0> elementos;
      // The count only limits the loop; the vector grows with what is really there.
      for (std::uint64_t k = 0; k < cuenta; ++k) {
        auto v = leerValor(profundidad + 1);
        // A failed element ends the array but keeps those before it: a count of 3 followed by two
        // values gives an array of two.
        if (!v) break;
        elementos.push_back(std::move(*v));
      }
      return ValorAMF0::deArregloEstricto(std::move(elementos));
    }
    case 0x0B:
      // The ten bytes of a date, a double and a time zone, are skipped and not decoded. The skip
      // is clamped to what is left, so a truncated date also reads as 0.
      i += std::min<std::size_t>(10, b.size() - i);
      return ValorAMF0::deNumero(0);
    default:
      return std::nullopt;
  }
}

// Returns the pairs read so far when the data ends or a value fails, so a missing end marker does
// not lose the object.
std::vector<PropiedadAMF0> LectorAMF0::leerPropiedades(int profundidad) {
  std::vector<PropiedadAMF0> pares;
  if (profundidad > profundidadMaxima) return pares;
  while (quedan(2)) {
    const std::size_t n = (std::size_t{b[i]} << 8) | b[i + 1];
    i += 2;
    if (n == 0) {
      // The end marker is consumed only when present; after an empty key the object ends either
      // way.
      if (quedan(1) && b[i] == 0x09) ++i;
      break;
    }
    if (!quedan(n)) break;
    std::string clave = leerUtf8(n);
    // The depth was already raised by the caller, so it is passed on unchanged.
    auto v = leerValor(profundidad);
    if (!v) break;
    pares.push_back({std::move(clave), std::move(*v)});
  }
  return pares;
}

}  // namespace travia

/*
 * Builds big-endian numbers and size-prefixed boxes as plain byte vectors.
 */
#include "testing/recording/CajasPrueba.h"

namespace travia::pruebas {

BytesCaja numeroBE(std::uint64_t v, int bytes) {
  BytesCaja d;
  // Shifting a 64-bit value by 64 or more is undefined, hence the zero.
  for (int i = bytes - 1; i >= 0; --i) d.push_back(static_cast<std::uint8_t>(i < 8 ? v >> (8 * i) : 0));
  return d;
}

BytesCaja texto(std::string_view t) { return BytesCaja(t.begin(), t.end()); }

BytesCaja unir(std::initializer_list<BytesCaja> partes) {
  BytesCaja d;
  for (const auto& p : partes) d.insert(d.end(), p.begin(), p.end());
  return d;
}

BytesCaja cajaPrueba(std::string_view tipo, const BytesCaja& cuerpo) {
  // The size counts its own four bytes and the type's: a 4-byte body gives 12.
  return unir({numeroBE(cuerpo.size() + 8, 4), texto(tipo), cuerpo});
}

}  // namespace travia::pruebas

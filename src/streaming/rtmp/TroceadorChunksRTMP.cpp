/*
 * Serialises one message as a full header followed by payload pieces of at most the chunk size,
 * with a short continuation header between pieces.
 */
#include "streaming/rtmp/TroceadorChunksRTMP.h"

#include "platform/bytes/OrdenBytes.h"

#include <algorithm>

namespace travia {

Bytes TroceadorChunksRTMP::trocear(const MensajeRTMP& m, std::uint8_t canal) const {
  Bytes salida;
  trocearEn(m, canal, salida);
  return salida;
}

void TroceadorChunksRTMP::trocearEn(const MensajeRTMP& m, std::uint8_t canal, Bytes& salida) const {
  const std::size_t n = m.datos.size();
  // A size of zero or less counts as 1, so the division stays defined and the loop advances.
  const std::size_t c = static_cast<std::size_t>(std::max(1, tamanoChunk));
  const bool extendida = m.marcaTiempo >= 0xFFFFFFu;
  // Rounds up: 300 bytes at 128 give 427 / 128 = 3 chunks. An empty message still needs one for
  // its header.
  const std::size_t trozos = n == 0 ? 1 : (n + c - 1) / c;
  // The 16 covers the first chunk's 1 + 11 header bytes plus 4 for an extended timestamp.
  salida.reserve(salida.size() + n + 16 + (trozos - 1) * (extendida ? 5 : 1));

  salida.push_back(static_cast<std::uint8_t>(canal & 0x3F));
  plataforma::agregarBE24(salida, extendida ? 0xFFFFFFu : m.marcaTiempo);
  plataforma::agregarBE24(salida, static_cast<std::uint32_t>(n));
  salida.push_back(m.tipo);
  plataforma::agregarLE32(salida, m.flujo);
  if (extendida) plataforma::agregarBE32(salida, m.marcaTiempo);

  std::size_t hecho = std::min(c, n);
  salida.insert(salida.end(), m.datos.begin(), m.datos.begin() + static_cast<std::ptrdiff_t>(hecho));
  while (hecho < n) {
    salida.push_back(static_cast<std::uint8_t>(0xC0 | (canal & 0x3F)));
    // The reader expects the extended timestamp again after each continuation byte.
    if (extendida) plataforma::agregarBE32(salida, m.marcaTiempo);
    const std::size_t parte = std::min(c, n - hecho);
    salida.insert(salida.end(), m.datos.begin() + static_cast<std::ptrdiff_t>(hecho),
                  m.datos.begin() + static_cast<std::ptrdiff_t>(hecho + parte));
    hecho += parte;
  }
}

}  // namespace travia

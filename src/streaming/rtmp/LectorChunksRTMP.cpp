/*
 * Rebuilds whole RTMP messages from bytes that may be cut anywhere. New bytes join a buffer, and
 * each pass parses one chunk at inicio, adds its payload to its chunk stream's partial message,
 * and hands the message over once full. A chunk that has not fully arrived changes nothing and is
 * parsed again on the next call. An error clears all collected data and is returned by every later
 * call.
 */
#include "streaming/rtmp/LectorChunksRTMP.h"

#include <algorithm>

#include "platform/bytes/OrdenBytes.h"

namespace travia {

std::expected<std::vector<MensajeRTMP>, ErrorLectorChunks> LectorChunksRTMP::agregar(
    std::span<const std::uint8_t> nuevos) {
  if (fallo_) return std::unexpected(*fallo_);
  // Consumed bytes are dropped only once more than 64 KiB have piled up, so small receives do not
  // shift the buffer each time.
  if (inicio > 65536) {
    bufer.erase(bufer.begin(), bufer.begin() + static_cast<std::ptrdiff_t>(inicio));
    inicio = 0;
  }
  bufer.insert(bufer.end(), nuevos.begin(), nuevos.end());

  std::vector<MensajeRTMP> completos;
  auto fallar = [&](ErrorLectorChunks e) -> std::unexpected<ErrorLectorChunks> {
    fallo_ = e;
    canales.clear();
    bufer.clear();
    inicio = 0;
    bytesParciales_ = 0;
    return std::unexpected(e);
  };

  while (inicio < bufer.size()) {
    const std::uint8_t* base = bufer.data();
    const std::size_t fin = bufer.size();
    // A reader that runs out means the chunk has not all arrived yet.
    plataforma::LectorBytes r(bufer, inicio);

    const std::uint8_t b0 = r.u8();
    const int formato = b0 >> 6;
    std::uint32_t id = b0 & 0x3F;
    // Low bits 0 and 1 announce a longer id in one or two further bytes, offset by 64: bytes 00 05
    // mean chunk stream 69.
    if (id == 0) {
      id = std::uint32_t{r.u8()} + 64;
    } else if (id == 1) {
      id = std::uint32_t{r.le16()} + 64;
    }

    // Header fields are read into locals and committed only once the whole
    // chunk is present, so a chunk split across receives is parsed afresh.
    EstadoCanal* previo = nullptr;
    // Looked up without inserting, so an incomplete chunk leaves no entry behind.
    if (auto it = canales.find(id); it != canales.end()) previo = &it->second;
    static const EstadoCanal vacio{};
    const EstadoCanal& actual = previo ? *previo : vacio;

    std::size_t largo = actual.largo;
    std::uint8_t tipo = actual.tipo;
    std::uint32_t flujo = actual.flujo;
    bool extendida = actual.extendida;
    std::uint32_t t = 0;
    if (formato <= 2) {
      t = r.u24();
      if (formato <= 1) {
        largo = r.u24();
        tipo = r.u8();
      }
      if (formato == 0) flujo = r.le32();
      extendida = t == 0xFFFFFFu;
    }
    if (extendida) {
      // A format 3 chunk repeats the extended time without it meaning anything new.
      const std::uint32_t larga = r.u32();
      if (formato <= 2) t = larga;
    }
    if (!r) break;
    if (largo > largoMaximo) return fallar(ErrorLectorChunks::mensajeDemasiadoLargo);
    const std::size_t p = r.posicion();

    const std::size_t recogido = actual.parcial.size();
    // Without this check the unsigned subtraction below would wrap round.
    if (largo < recogido) return fallar(ErrorLectorChunks::largoInconsistente);
    const std::size_t falta = largo - recogido;
    const std::size_t parte = std::min(static_cast<std::size_t>(tamanoChunk), falta);
    if (fin - p < parte) break;
    // Only a part that leaves its message unfinished counts towards the limit.
    if (parte < falta && bytesParciales_ + parte > limiteParcial) {
      return fallar(ErrorLectorChunks::demasiadoParcial);
    }

    EstadoCanal& canal = previo ? *previo : canales[id];
    canal.largo = largo;
    canal.tipo = tipo;
    canal.flujo = flujo;
    canal.extendida = extendida;
    // Time moves only on a message's first chunk, so continuation chunks do not add the delta
    // again.
    if (canal.parcial.empty()) {
      switch (formato) {
        case 0:
          canal.marcaTiempo = t;
          canal.delta = 0;
          break;
        case 1:
        case 2:
          canal.delta = t;
          canal.marcaTiempo += t;
          break;
        default:
          canal.marcaTiempo += canal.delta;
          break;
      }
    }
    canal.parcial.insert(canal.parcial.end(), base + p, base + p + parte);
    inicio = p + parte;

    if (canal.parcial.size() == canal.largo) {
      // The last part was never counted, so only the earlier ones are taken off. A 300-byte
      // message in 128-byte chunks adds 128 twice, then removes 256.
      bytesParciales_ -= recogido;
      MensajeRTMP m{canal.tipo, canal.flujo, canal.marcaTiempo, std::move(canal.parcial)};
      canal.parcial = Bytes{};
      if (m.tipo == MensajeRTMP::tipoTamanoChunk && m.datos.size() >= 4) {
        // The new size applies from the next chunk, even within this same buffer. Zero becomes 1,
        // since empty chunks would never complete a message.
        const std::uint32_t v = plataforma::LectorBytes(m.datos).u32() & 0x7FFFFFFFu;
        tamanoChunk = v == 0 ? 1 : static_cast<int>(v);
      }
      completos.push_back(std::move(m));
    } else {
      bytesParciales_ += parte;
    }
  }
  return completos;
}

}  // namespace travia

#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "streaming/rtmp/MensajeRTMP.h"

namespace travia {

// Why a server's chunk stream was refused. Once refused, the reader stays so.
enum class ErrorLectorChunks {
  demasiadoParcial,      // unfinished messages would hold more than the allowed total
  largoInconsistente,    // a header shrinks a message below what was already collected
  mensajeDemasiadoLargo  // a header announces a message longer than the allowed length
};

// Reassembles the server's messages from any split of the byte stream.
// Thread: one owner at a time (the client's queue).
struct LectorChunksRTMP {
  // A hostile server can open many chunk streams and leave each message
  // unfinished; this caps what all of them together can make us hold.
  static constexpr std::size_t limiteParcialPorDefecto = 32u << 20;

  struct EstadoCanal {
    std::uint32_t marcaTiempo = 0;
    std::uint32_t delta = 0;
    std::size_t largo = 0;
    std::uint8_t tipo = 0;
    std::uint32_t flujo = 0;
    bool extendida = false;
    Bytes parcial;
  };

  int tamanoChunk = 128;
  Bytes bufer;
  std::size_t inicio = 0;
  std::unordered_map<std::uint32_t, EstadoCanal> canales;
  std::size_t limiteParcial = limiteParcialPorDefecto;
  // Checked at each header, before its payload is awaited: with a large chunk size a whole message waits
  // in bufer as one chunk, so this also bounds bufer.
  std::size_t largoMaximo = 0xFFFFFF;

  std::expected<std::vector<MensajeRTMP>, ErrorLectorChunks> agregar(std::span<const std::uint8_t> nuevos);

  std::size_t bytesParciales() const { return bytesParciales_; }

 private:
  std::size_t bytesParciales_ = 0;
  std::optional<ErrorLectorChunks> fallo_;
};

}  // namespace travia

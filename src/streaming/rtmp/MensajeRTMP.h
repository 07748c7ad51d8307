/*
 * Holds the message value that the chunk writer takes and the chunk reader returns, along with the
 * byte buffer type shared by the RTMP code.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace travia {

using Bytes = std::vector<std::uint8_t>;

// One RTMP message as it travels between the chunk writer/reader and the client.
// Thread: plain value.
struct MensajeRTMP {
  static constexpr std::uint8_t tipoTamanoChunk = 1;
  static constexpr std::uint8_t tipoAbortar = 2;
  static constexpr std::uint8_t tipoAcuse = 3;
  static constexpr std::uint8_t tipoControlUsuario = 4;
  static constexpr std::uint8_t tipoVentanaAcuse = 5;
  static constexpr std::uint8_t tipoAnchoBandaPar = 6;
  static constexpr std::uint8_t tipoAudio = 8;
  static constexpr std::uint8_t tipoVideo = 9;
  static constexpr std::uint8_t tipoDatosAMF3 = 15;
  static constexpr std::uint8_t tipoComandoAMF3 = 17;
  static constexpr std::uint8_t tipoDatosAMF0 = 18;
  static constexpr std::uint8_t tipoComandoAMF0 = 20;

  std::uint8_t tipo = 0;
  // Written little-endian in the chunk header, unlike the length and timestamp.
  std::uint32_t flujo = 0;
  // From 0xFFFFFF up it no longer fits the 24-bit header field and travels as an extra 32-bit one.
  std::uint32_t marcaTiempo = 0;
  Bytes datos;

  bool operator==(const MensajeRTMP&) const = default;
};

}  // namespace travia

/*
 * Checks the chunk writer in two ways: against exact bytes written out by hand, and by feeding its
 * output to the chunk reader and comparing the messages that come back. The round trip varies both
 * the chunk size and the size of each receive, so header and payload boundaries fall in many
 * places.
 */
#include "streaming/rtmp/TroceadorChunksRTMP.h"

#include <gtest/gtest.h>

#include "streaming/rtmp/LectorChunksRTMP.h"
#include "testing/rtmp/BytesPrueba.h"

namespace travia {
namespace {

using pruebas::concat;

// Multiplying by 7 gives a pattern that repeats only after 256 bytes, so a chunk copied from the
// wrong 128-byte offset shows: byte 0 is 1 and byte 128 is 129.
Bytes relleno(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return b;
}

Bytes trozo(const Bytes& b, std::size_t desde, std::size_t n) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(desde), b.begin() + static_cast<std::ptrdiff_t>(desde + n));
}

TEST(TroceadorChunksRTMP, BytesExactos) {
  const Bytes p300 = relleno(300);
  const Bytes p200 = relleno(200);
  struct Caso {
    const char* nombre;
    MensajeRTMP mensaje;
    std::uint8_t canal;
    int tamano;
    Bytes esperado;
  };
  // The lengths can be checked by hand: 0x012C is 300, cut as 128 + 128 + 44, and 0xC8 is 200, cut
  // as 128 + 72. Continuation bytes are 0xC0 plus the channel, so channel 4 gives 0xC4.
  const Caso casos[] = {
      {"primer Set Chunk Size", {1, 0, 0, {0x00, 0x00, 0x10, 0x00}}, 2, 128,
       {0x02, 0, 0, 0, 0, 0, 4, 0x01, 0, 0, 0, 0, 0x00, 0x00, 0x10, 0x00}},
      {"300 bytes en trozos de 128 por el canal 4", {9, 0, 0, p300}, 4, 128,
       concat({{0x04, 0, 0, 0, 0x00, 0x01, 0x2C, 0x09, 0, 0, 0, 0},
               trozo(p300, 0, 128), {0xC4}, trozo(p300, 128, 128), {0xC4}, trozo(p300, 256, 44)})},
      {"marca extendida repetida tras cada byte de continuación", {9, 1, 0x1000000, p200}, 6, 128,
       concat({{0x06, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC8, 0x09, 0x01, 0, 0, 0, 0x01, 0x00, 0x00, 0x00},
               trozo(p200, 0, 128), {0xC6, 0x01, 0x00, 0x00, 0x00}, trozo(p200, 128, 72)})},
      {"flujo en little endian y marca justo bajo el límite", {8, 0x01020304, 0xFFFFFE, {0xAA}}, 4, 128,
       {0x04, 0xFF, 0xFF, 0xFE, 0, 0, 1, 0x08, 0x04, 0x03, 0x02, 0x01, 0xAA}},
      {"mensaje vacío es solo la cabecera", {20, 0, 5, {}}, 3, 128,
       {0x03, 0, 0, 5, 0, 0, 0, 20, 0, 0, 0, 0}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    TroceadorChunksRTMP t{c.tamano};
    EXPECT_EQ(t.trocear(c.mensaje, c.canal), c.esperado);
  }
}

// What the writer cuts, the reader must reassemble, for any chunk size and split.
TEST(TroceadorChunksRTMP, IdaYVueltaConElLector) {
  for (int tamano : {1, 128, 4096}) {
    // One byte at a time splits every multi-byte header, 7 moves the cut around, and 100000 is
    // larger than the whole stream, so it arrives in a single call.
    for (std::size_t paso : {std::size_t{1}, std::size_t{7}, std::size_t{100000}}) {
      SCOPED_TRACE(testing::Message() << "tamano " << tamano << " paso " << paso);
      TroceadorChunksRTMP t{tamano};
      const std::vector<MensajeRTMP> mensajes = {
          {9, 1, 0, relleno(5000)}, {8, 1, 0xFFFFFF, relleno(300)}, {20, 0, 7, {}}, {9, 1, 0x12345678, relleno(129)}};
      Bytes todo;
      // Each message gets its own channel, 4 to 7, all within the one-byte header form.
      for (std::size_t k = 0; k < mensajes.size(); ++k) t.trocearEn(mensajes[k], static_cast<std::uint8_t>(4 + k), todo);
      LectorChunksRTMP lector;
      // The stream carries no Set Chunk Size message, so the reader has to be told the size
      // directly.
      lector.tamanoChunk = tamano;
      std::vector<MensajeRTMP> leidos;
      for (std::size_t i = 0; i < todo.size(); i += paso) {
        auto r = lector.agregar(std::span(todo).subspan(i, std::min(paso, todo.size() - i)));
        ASSERT_TRUE(r.has_value());
        leidos.insert(leidos.end(), r->begin(), r->end());
      }
      EXPECT_EQ(leidos, mensajes);
      // Nothing may remain pending once the last byte is consumed.
      EXPECT_EQ(lector.bytesParciales(), 0u);
    }
  }
}

}  // namespace
}  // namespace travia

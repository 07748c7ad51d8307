#include "streaming/rtmp/LectorChunksRTMP.h"

#include <gtest/gtest.h>

namespace travia {
namespace {

std::vector<MensajeRTMP> leerTodo(LectorChunksRTMP& l, const Bytes& b) {
  auto r = l.agregar(b);
  EXPECT_TRUE(r.has_value());
  return r.value_or(std::vector<MensajeRTMP>{});
}

TEST(LectorChunksRTMP, UnByteCadaVezDaElMensajeUnaSolaVezAlFinal) {
  const Bytes chunk = {0x03, 0, 0, 1, 0, 0, 3, 20, 0, 0, 0, 0, 0xA, 0xB, 0xC};
  LectorChunksRTMP l;
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    auto r = l.agregar(std::span(chunk).subspan(i, 1));
    ASSERT_TRUE(r.has_value());
    if (i + 1 < chunk.size()) {
      EXPECT_TRUE(r->empty()) << i;
    } else {
      ASSERT_EQ(r->size(), 1u);
      EXPECT_EQ((*r)[0], (MensajeRTMP{20, 0, 1, {0xA, 0xB, 0xC}}));
    }
  }
}

TEST(LectorChunksRTMP, FormatosComprimidosYCanalesLargos) {
  LectorChunksRTMP l;
  const Bytes b = {
      // format 0 on csid 5 at 1000, one byte
      0x05, 0x00, 0x03, 0xE8, 0, 0, 1, 8, 1, 0, 0, 0, 0x11,
      // format 1 delta 40, new length 1
      0x45, 0, 0, 40, 0, 0, 1, 8, 0x22,
      // format 3 starts a new message with the same delta
      0xC5, 0x33,
      // csid 70 in the two-byte form, format 0
      0x00, 0x06, 0, 0, 9, 0, 0, 1, 9, 0, 0, 0, 0, 0x44,
      // csid 320 in the three-byte form (256 + 64), format 2 delta 1 on a fresh channel
      0x81, 0x00, 0x01, 0, 0, 1};
  const auto m = leerTodo(l, b);
  ASSERT_EQ(m.size(), 5u);
  EXPECT_EQ(m[0].marcaTiempo, 1000u);
  EXPECT_EQ(m[1].marcaTiempo, 1040u);
  EXPECT_EQ(m[2].marcaTiempo, 1080u);
  EXPECT_EQ(m[2].datos, Bytes{0x33});
  EXPECT_EQ(m[3].marcaTiempo, 9u);
  EXPECT_EQ(m[3].datos, Bytes{0x44});
  // Format 2 on an unseen channel keeps the zero length, so it is an empty message of type 0.
  EXPECT_EQ(m[4].datos, Bytes{});
  EXPECT_EQ(m[4].marcaTiempo, 1u);
}

TEST(LectorChunksRTMP, SetChunkSizeCambiaElRestoDelMismoBloque) {
  Bytes b = {0x02, 0, 0, 0, 0, 0, 4, 1, 0, 0, 0, 0, 0x00, 0x00, 0x10, 0x00};
  // A 200-byte message that only parses as one chunk when the size is already 4096.
  const Bytes cab = {0x04, 0, 0, 0, 0, 0, 200, 9, 1, 0, 0, 0};
  b.insert(b.end(), cab.begin(), cab.end());
  b.insert(b.end(), 200, 0x5A);
  LectorChunksRTMP l;
  const auto m = leerTodo(l, b);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].tipo, MensajeRTMP::tipoTamanoChunk);
  EXPECT_EQ(l.tamanoChunk, 4096);
  EXPECT_EQ(m[1].datos.size(), 200u);
}

// A hostile server must not make the reader hold unbounded memory in
// unfinished messages spread over many chunk streams, nor shrink a message
// below what was collected.
TEST(LectorChunksRTMP, EntradaHostilFallaConError) {
  {
    LectorChunksRTMP l;
    l.limiteParcial = 5000;
    Bytes b;
    std::optional<ErrorLectorChunks> error;
    for (int canal = 3; canal < 63 && !error; ++canal) {
      b = {static_cast<std::uint8_t>(canal), 0, 0, 0, 0xFF, 0xFF, 0xFF, 9, 0, 0, 0, 0};
      b.insert(b.end(), 128, 0);
      auto r = l.agregar(b);
      if (!r) error = r.error();
      EXPECT_LE(l.bytesParciales(), 5000u);
    }
    EXPECT_EQ(error, ErrorLectorChunks::demasiadoParcial);
    EXPECT_FALSE(l.agregar(Bytes{0x03}).has_value()) << "a refused stream stays refused";
  }
  {
    LectorChunksRTMP l;
    Bytes b = {0x04, 0, 0, 0, 0, 1, 0, 9, 0, 0, 0, 0};
    b.insert(b.end(), 128, 0);
    ASSERT_TRUE(l.agregar(b).has_value());
    const Bytes menor = {0x44, 0, 0, 0, 0, 0, 10, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    auto r = l.agregar(menor);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), ErrorLectorChunks::largoInconsistente);
  }
  {
    // The largest chunk size makes a whole message one chunk: the announced length is refused at its
    // header, before its payload is waited for and stored, and one at the bound still passes.
    LectorChunksRTMP l;
    l.largoMaximo = 1000;
    Bytes b = {0x02, 0,    0,    0, 0, 0, 4, 1,    0,    0,  0, 0, 0x7F, 0xFF,
               0xFF, 0xFF, 0x03, 0, 0, 0, 0, 0x03, 0xE8, 20, 0, 0, 0,    0};
    b.resize(b.size() + 1000, 0x05);
    const auto ms = leerTodo(l, b);
    ASSERT_EQ(ms.size(), 2u);
    EXPECT_EQ(ms[1].datos.size(), 1000u);
    auto r = l.agregar(Bytes{0x03, 0, 0, 0, 0xFF, 0xFF, 0xFF, 20, 0, 0, 0, 0, 0x05});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), ErrorLectorChunks::mensajeDemasiadoLargo);
    EXPECT_LT(l.bufer.capacity(), 64u * 1024);
  }
}

}  // namespace
}  // namespace travia

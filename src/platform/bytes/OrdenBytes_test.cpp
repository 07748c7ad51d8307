/*
 * Pins down the byte reader and the append helpers. The first test runs one read at a time from a
 * chosen start, some fitting and some cut short, through a table. The second appends numbers of
 * mixed widths, reads them back in the same order, and then steps over the end to see what a
 * failed read leaves behind.
 */
#include "platform/bytes/OrdenBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace travia::plataforma {
namespace {

// The byte at index i holds i + 1, so a wrong offset or byte order shows in the value read.
const std::vector<std::uint8_t> kDatos = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};

TEST(LectorBytes, CadaAnchoEnSuOrdenYNadaMasAllaDelFinal) {
  struct Caso {
    std::string nombre;
    std::size_t desde;
    // Widens each result to 64 bits, so that reads of different widths share one table and one
    // loop.
    std::function<std::uint64_t(LectorBytes&)> leer;
    std::uint64_t esperado;  // 0 when the read runs past the end
    bool cabe;
  };
  // Several starts sit right at the limit: u32 from 5 takes indexes 5 to 8, the last of the nine
  // bytes, while from 6 only three remain.
  const Caso casos[] = {
      {"u8", 0, [](LectorBytes& l) { return l.u8(); }, 0x01, true},
      {"u16", 1, [](LectorBytes& l) { return l.u16(); }, 0x0203, true},
      {"u24", 0, [](LectorBytes& l) { return l.u24(); }, 0x010203, true},
      {"u32", 5, [](LectorBytes& l) { return l.u32(); }, 0x06070809, true},
      {"u64", 1, [](LectorBytes& l) { return l.u64(); }, 0x0203040506070809, true},
      {"le16", 0, [](LectorBytes& l) { return l.le16(); }, 0x0201, true},
      {"le32", 5, [](LectorBytes& l) { return l.le32(); }, 0x09080706, true},
      // Truncated: one byte short of each width.
      {"u16 corto", 8, [](LectorBytes& l) { return l.u16(); }, 0, false},
      {"u24 corto", 7, [](LectorBytes& l) { return l.u24(); }, 0, false},
      {"u32 corto", 6, [](LectorBytes& l) { return l.u32(); }, 0, false},
      {"u64 corto", 2, [](LectorBytes& l) { return l.u64(); }, 0, false},
      {"le32 corto", 6, [](LectorBytes& l) { return l.le32(); }, 0, false},
      {"u8 al final", 9, [](LectorBytes& l) { return l.u8(); }, 0, false},
      {"más allá del final", 12, [](LectorBytes& l) { return l.u8(); }, 0, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    // A start of 12 lies beyond the nine bytes, so the reader is failed from construction; a start
    // of 9 is accepted and fails only at the read.
    LectorBytes l(kDatos, c.desde);
    EXPECT_EQ(c.leer(l), c.esperado);
    EXPECT_EQ(static_cast<bool>(l), c.cabe);
    if (!c.cabe) {
      // A failed reader reports nothing left even where bytes remain unread, as after u16 from
      // index 8.
      EXPECT_EQ(l.restantes(), 0u);
      // A failed reader stays failed, even for a read that would have fitted.
      LectorBytes corto(kDatos, c.desde);
      c.leer(corto);
      EXPECT_EQ(corto.u8(), 0);
      EXPECT_FALSE(corto);
    }
  }
}

TEST(LectorBytes, LecturasSeguidasYTrozosQueDevuelvenLoQueSeEscribio) {
  std::vector<std::uint8_t> d;
  agregarBE16(d, 0xBEEF);
  agregarBE24(d, 0x12345678);  // only the low three bytes
  agregarBE32(d, 0xCAFEF00D);
  agregarBE64(d, 0x0102030405060708);
  agregarLE32(d, 0x11223344);
  d.push_back(0xAA);
  ASSERT_EQ(d.size(), 2u + 3 + 4 + 8 + 4 + 1);

  LectorBytes l(d);
  EXPECT_EQ(l.u16(), 0xBEEF);
  EXPECT_EQ(l.u24(), 0x345678u);
  EXPECT_EQ(l.u32(), 0xCAFEF00Du);
  EXPECT_EQ(l.u64(), 0x0102030405060708u);
  EXPECT_EQ(l.le32(), 0x11223344u);
  EXPECT_TRUE(l);
  EXPECT_EQ(l.restantes(), 1u);
  // Two bytes are asked for and one is left: the result is empty, not a shorter piece.
  EXPECT_TRUE(l.bytes(2).empty());
  EXPECT_FALSE(l);
  EXPECT_EQ(l.posicion(), d.size() - 1);  // the failed read took nothing

  LectorBytes t(d);
  // Skips the two bytes of 0xBEEF, so the piece starts at 0x34, the highest byte kept from the
  // 24-bit number.
  t.saltar(2);
  const auto trozo = t.bytes(3);
  ASSERT_EQ(trozo.size(), 3u);
  EXPECT_EQ(trozo[0], 0x34);
  EXPECT_EQ(t.posicion(), 5u);
  // Only 17 of the 22 bytes remain here, and a skip past the end fails the reader just as a read
  // does.
  t.saltar(1000);
  EXPECT_FALSE(t);
}

}  // namespace
}  // namespace travia::plataforma

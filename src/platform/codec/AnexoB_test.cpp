/*
 * Runs a table of small byte streams through anexoBALongitudes and conjuntosParametros and
 * compares the results with hand-written bytes. The cases cover both start code lengths, zeros
 * inside a unit and input with no start code.
 */
#include "platform/codec/AnexoB.h"

#include <gtest/gtest.h>

namespace travia::plataforma {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(AnexoB, ALongitudesSinConjuntosDeParametros) {
  struct Caso {
    const char* nombre;
    Bytes entrada;
    Bytes salida;
    std::vector<Bytes> conjuntos;
  };
  const Caso casos[] = {
      {"códigos de 4 y de 3 bytes; SPS y PPS salen aparte",
       {0, 0, 0, 1, 0x67, 0x64, 0x00, 0x28, 0, 0, 1, 0x68, 0xEE, 0, 0, 0, 1, 0x65, 0x88, 0x84},
       {0, 0, 0, 3, 0x65, 0x88, 0x84},
       {{0x67, 0x64, 0x00, 0x28}, {0x68, 0xEE}}},
      // Catches a splitter that cuts at 00 00 inside a unit (only 00 00 01 starts one).
      {"ceros dentro de una unidad no la parten", {0, 0, 1, 0x41, 0x00, 0x00, 0x03, 0x01, 0, 0, 1, 0x06, 0x05},
       {0, 0, 0, 5, 0x41, 0x00, 0x00, 0x03, 0x01, 0, 0, 0, 2, 0x06, 0x05},
       {}},
      {"sin código de inicio no hay unidades", {0x65, 0x88}, {}, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Bytes salida{0xAA};  // stale content must go
    // Fresh for each case, because the function appends to this list and does not clear it.
    std::vector<Bytes> conjuntos;
    anexoBALongitudes(c.entrada, salida, &conjuntos);
    EXPECT_EQ(salida, c.salida);
    EXPECT_EQ(conjuntos, c.conjuntos);
    // Both functions must pick out the same parameter sets, so one expected list serves for the
    // two.
    EXPECT_EQ(conjuntosParametros(c.entrada), c.conjuntos);
  }
}

}  // namespace
}  // namespace travia::plataforma

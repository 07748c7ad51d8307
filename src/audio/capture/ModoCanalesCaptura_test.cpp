/*
 * Checks how a settings dictionary becomes a channel mode. A table pairs dictionaries with the
 * mode expected from desdeAjustes, and one loop runs the rows, comparing case and number
 * separately; the assertions after it cover equality between modes. The rows fix two rules: a mode
 * word that does not match exactly gives the automatic mode, and a channel number that is missing,
 * not finite, below 1 or too large ends as 1.
 */
#include "audio/capture/ModoCanalesCaptura.h"

#include <gtest/gtest.h>

#include <limits>

namespace travia {
namespace {

using V = ValorAjuste;
using M = ModoCanalesCaptura;

TEST(ModoCanalesCaptura, DesdeAjustes) {
  struct Caso {
    const char* que;
    DiccionarioAjustes ajustes;
    M esperado;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The upper bound is tried from both sides: 2147483647 is kept, while 2147483648, one more than
  // a 32-bit int holds, becomes 1 and not the nearest limit. A number written as text counts too,
  // so "7" gives channel 7.
  const Caso casos[] = {
      {"no keys at all", {}, M::automatico()},
      {"pair from 3", {{"canales", V::texto("par")}, {"canal", V::numero(3)}}, M::par(3)},
      {"pair from 0", {{"canales", V::texto("par")}, {"canal", V::numero(0)}}, M::par(1)},
      {"negative channel", {{"canales", V::texto("canal")}, {"canal", V::numero(-4)}}, M::canal(1)},
      {"integer part towards zero", {{"canales", V::texto("canal")}, {"canal", V::numero(5.9)}}, M::canal(5)},
      {"channel 0.5 is below 1", {{"canales", V::texto("canal")}, {"canal", V::numero(0.5)}}, M::canal(1)},
      {"channel missing", {{"canales", V::texto("canal")}}, M::canal(1)},
      {"channel written as text", {{"canales", V::texto("canal")}, {"canal", V::texto("7")}}, M::canal(7)},
      {"infinite channel", {{"canales", V::texto("canal")}, {"canal", V::numero(inf)}}, M::canal(1)},
      {"\"inf\" as text", {{"canales", V::texto("par")}, {"canal", V::texto("inf")}}, M::par(1)},
      {"\"nan\" as text", {{"canales", V::texto("par")}, {"canal", V::texto("nan")}}, M::par(1)},
      {"beyond the integer range", {{"canales", V::texto("canal")}, {"canal", V::numero(1e30)}}, M::canal(1)},
      {"1e300", {{"canales", V::texto("par")}, {"canal", V::numero(1e300)}}, M::par(1)},
      {"-1e300", {{"canales", V::texto("canal")}, {"canal", V::numero(-1e300)}}, M::canal(1)},
      {"1e18", {{"canales", V::texto("par")}, {"canal", V::numero(1e18)}}, M::par(1)},
      {"-0", {{"canales", V::texto("canal")}, {"canal", V::numero(-0.0)}}, M::canal(1)},
      {"the largest integer", {{"canales", V::texto("par")}, {"canal", V::numero(2147483647.0)}}, M::par(2147483647)},
      {"one past it", {{"canales", V::texto("par")}, {"canal", V::numero(2147483648.0)}}, M::par(1)},
      {"mono", {{"canales", V::texto("mono")}, {"canal", V::numero(9)}}, M::mono()},
      {"mix", {{"canales", V::texto("mezcla")}}, M::mezcla()},
      {"letter case matters", {{"canales", V::texto("Mono")}}, M::automatico()},
      {"unknown text", {{"canales", V::texto("estereo")}}, M::automatico()},
      {"not a text", {{"canales", V::numero(2)}}, M::automatico()},
  };
  for (const Caso& c : casos) {
    // Names the row in a failure message, since all rows share the same two expectations.
    SCOPED_TRACE(c.que);
    const M leido = M::desdeAjustes(c.ajustes);
    EXPECT_EQ(leido.caso(), c.esperado.caso());
    // The mono row carries channel 9, so here the stray number must leave no trace: the result has
    // to report what a plain M::mono() does.
    EXPECT_EQ(leido.numero(), c.esperado.numero());
  }
  // Equality takes in the case as well as the number: par(3) and canal(3) are built from the same
  // argument and still differ.
  EXPECT_EQ(M::par(3), M::par(3));
  EXPECT_NE(M::par(3), M::par(4));
  EXPECT_NE(M::par(3), M::canal(3));
  EXPECT_EQ(M::mono(), M::mono());
  EXPECT_NE(M::mono(), M::mezcla());
}

}  // namespace
}  // namespace travia

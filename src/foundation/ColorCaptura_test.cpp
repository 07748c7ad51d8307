/*
 * Checks packing with rounding, clamping and non-finite input, then unpacking and the round trip
 * between both forms.
 */
#include "foundation/ColorCaptura.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace travia {
namespace {

TEST(ColorCaptura, DesdeComponentesRedondeaYRecorta) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Caso {
    double r, g, b, a;
    std::uint32_t esperado;
  };
  const Caso casos[] = {
      {1, 0.5, 0, 1, 0xFFFF8000u},        // 127.5 rounds away from zero
      {1.2, -0.1, 0, 0, 0x00FF0000u},     // clamped both ways
      {std::nan(""), -inf, inf, 1, 0xFFFF00FFu},
      {0, 0, 0, 0, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b << " " << c.a);
    EXPECT_EQ(ColorCaptura::desde(c.r, c.g, c.b, c.a), c.esperado);
  }
  // With alpha left out, the default of 1 must fill the top byte with FF.
  EXPECT_EQ(ColorCaptura::desde(1, 0.5, 0), 0xFFFF8000u);
}

TEST(ColorCaptura, ComponentesYVuelta) {
  const auto c = ColorCaptura::componentes(0x80FF0000u);
  EXPECT_EQ(c.r, 1);
  EXPECT_EQ(c.g, 0);
  EXPECT_EQ(c.b, 0);
  // The top byte 0x80 is 128, so alpha is slightly above one half.
  EXPECT_DOUBLE_EQ(c.a, 128.0 / 255.0);
  const auto azul = ColorCaptura::componentes(0xFF0000FFu);
  EXPECT_EQ(azul, (ComponentesColor{.r = 0, .g = 0, .b = 1, .a = 1}));
  // Every byte survives the round trip, so editing a colour never drifts it.
  for (std::uint32_t v : {0u, 0x01020304u, 0x7F80FE01u, 0xFFFFFFFFu, 0x12345678u}) {
    const auto k = ColorCaptura::componentes(v);
    // Dividing a byte by 255 and multiplying back may miss the integer by a tiny fraction; the
    // rounding in `desde` recovers it.
    EXPECT_EQ(ColorCaptura::desde(k.r, k.g, k.b, k.a), v);
  }
}

}  // namespace
}  // namespace travia

#include "ui/kit/ColorAjusteQt.h"

#include <random>

#include <gtest/gtest.h>

namespace travia {
namespace {

TEST(ColorAjusteQt, CadaValorDeCadaCanalVuelveIgual) {
  // Each channel through all 256 values with the others at values that
  // would show a leak between channels.
  for (int desplazamiento : {0, 8, 16, 24}) {
    for (std::uint32_t v = 0; v < 256; ++v) {
      const std::uint32_t fondo = 0x5A3C96E1u & ~(0xFFu << desplazamiento);
      const std::uint32_t argb = fondo | (v << desplazamiento);
      ASSERT_EQ(uintDe(colorDe(argb)), argb) << std::hex << argb;
    }
  }
  std::mt19937 azar(20261216);
  for (int i = 0; i < 10000; ++i) {
    const auto argb = static_cast<std::uint32_t>(azar());
    ASSERT_EQ(uintDe(colorDe(argb)), argb) << std::hex << argb;
  }
}

TEST(ColorAjusteQt, ExtremosYRedondeo) {
  const QColor blanco = colorDe(0xFFFFFFFFu);
  EXPECT_EQ(blanco, QColor(255, 255, 255, 255));
  EXPECT_EQ(uintDe(QColor(Qt::white)), 0xFFFFFFFFu);
  const QColor transparente = colorDe(0);
  EXPECT_EQ(transparente.alpha(), 0);
  EXPECT_EQ(transparente.red() + transparente.green() + transparente.blue(), 0);
  EXPECT_EQ(uintDe(transparente), 0u);

  // 0.5 × 255 = 127.5 rounds away from zero.
  EXPECT_EQ(uintDe(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.5f)), 0x80808080u);
  // Out-of-range components of an extended-range colour clamp.
  const QColor extendido = QColor::fromRgbF(1.25f, -0.25f, 0.0f, 1.0f);
  ASSERT_EQ(extendido.spec(), QColor::ExtendedRgb);
  EXPECT_EQ(uintDe(extendido), 0xFFFF0000u);
  // Colours of other models are stored as their sRGB equivalent.
  EXPECT_EQ(uintDe(QColor::fromHsv(120, 255, 255)), 0xFF00FF00u);
  EXPECT_EQ(uintDe(QColor::fromCmyk(0, 255, 255, 0)), 0xFFFF0000u);
  EXPECT_EQ(uintDe(QColor()), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace travia

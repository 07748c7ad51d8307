/*
 * Runs one signal of known content forward and back at length 512, checks the bins against values
 * worked out by hand, then checks that lengths outside the contract are refused.
 */
#include "platform/fft/TransformadaReal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace travia::plataforma {
namespace {

TEST(TransformadaReal, UnTonoCaeEnSuBinYLaIdaYVueltaEscalaPorN) {
  auto t = TransformadaReal::crear(512);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->tiempo().size(), 512U);
  ASSERT_EQ(t->espectro().size(), 257U);
  auto x = t->tiempo();
  // Unscaled bins follow from the amplitudes: 0.25 × 512 = 128 at DC, 1 × 512 / 2 = 256 at bin 5,
  // and 0.5 × 512 = 256 at bin 256.
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = 0.25F + std::cos(2.0F * std::numbers::pi_v<float> * 5.0F * static_cast<float>(i) / 512.0F) +
           (i % 2 == 0 ? 0.5F : -0.5F);
  // Copied because inversa writes its result over tiempo().
  const std::vector<float> entrada(x.begin(), x.end());
  t->directa();
  const auto X = t->espectro();
  EXPECT_NEAR(X[0].real(), 128.0F, 1e-3F) << "DC";
  EXPECT_NEAR(X[5].real(), 256.0F, 1e-3F);
  EXPECT_NEAR(X[256].real(), 256.0F, 1e-3F) << "half the rate";
  for (std::size_t b : {1U, 4U, 6U, 100U, 255U}) EXPECT_NEAR(std::abs(X[b]), 0.0F, 1e-3F) << b;
  t->inversa();
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(x[i] / 512.0F, entrada[i], 1e-5F) << i;

  for (const int malo : {0, 1, 3, 500, -8}) EXPECT_EQ(TransformadaReal::crear(malo), nullptr) << malo;
}

}  // namespace
}  // namespace travia::plataforma

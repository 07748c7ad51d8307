#include "audio/filters/BuclesFiltroAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace travia {
namespace {

// The compressor's own power against the C library's, over levels from just
// above the threshold to far beyond it (mantissas either side of √2, whole
// powers of two, a count that leaves a tail), for slopes from a 1.1:1 ratio
// to a near-infinite one.
TEST(BuclesFiltroAudio, LaGananciaDeCompresionSigueALaPotenciaExacta) {
  const float umbral = 0.125F, salida = 1.5F;
  std::vector<float> niveles;
  for (float q = 1.0F; q < 1e30F; q *= 1.0137F) niveles.push_back(umbral * q);
  for (float q : {1.41421354F, 1.41421366F, 2.0F, 4.0F, 1.0F + 1e-7F}) niveles.push_back(umbral * q);
  for (float pendiente : {0.0F, 1.0F - 1.0F / 1.1F, 0.5F, 0.9F, 1.0F - 1e-6F}) {
    SCOPED_TRACE(pendiente);
    std::vector<float> g = niveles;
    gananciaCompresion(g.data(), static_cast<int>(g.size()), umbral, pendiente, salida);
    for (std::size_t i = 0; i < g.size(); ++i) {
      const double esperada = salida * std::pow(static_cast<double>(niveles[i]) / umbral, -pendiente);
      ASSERT_NEAR(g[i], esperada, std::max(esperada * 1e-5, 1e-37)) << "level " << niveles[i];
    }
  }
}

TEST(BuclesFiltroAudio, LaGananciaDeCompresionEsLaDeSalidaBajoElUmbralYAnteValoresRotos) {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> g{0.0F, 0.125F, 0.1F, -1.0F, std::nanf(""), inf, -0.0F};
  gananciaCompresion(g.data(), static_cast<int>(g.size()), 0.125F, 0.9F, 0.5F);
  for (std::size_t i = 0; i < g.size(); ++i) {
    SCOPED_TRACE(i);
    if (i == 5) {
      // Infinitely loud: as deep as the slope takes it, still a number.
      EXPECT_TRUE(std::isfinite(g[i]));
      EXPECT_LT(g[i], 1e-30F);
    } else {
      EXPECT_EQ(g[i], 0.5F);
    }
  }
}

}  // namespace
}  // namespace travia

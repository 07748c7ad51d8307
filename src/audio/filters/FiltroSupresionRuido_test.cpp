#include "audio/filters/FiltroSupresionRuido.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "audio/filters/ContextoFiltroAudio.h"

namespace travia {
namespace {

std::vector<float> ruidoBlanco(std::size_t n, float amplitud, unsigned semilla) {
  std::mt19937 g(semilla);
  std::uniform_real_distribution<float> d(-amplitud, amplitud);
  std::vector<float> x(n);
  for (auto& v : x) v = d(g);
  return x;
}

// Feeds both sides in blocks of the given length; the last block may be short.
void pasar(FiltroAudioComposicion& f, std::vector<float>& l, std::vector<float>& r, std::size_t bloque) {
  ContextoFiltroAudio contexto;
  for (std::size_t i = 0; i < l.size(); i += bloque)
    f.procesar(l.data() + i, r.data() + i, static_cast<int>(std::min(bloque, l.size() - i)), contexto);
}

double potenciaDB(const std::vector<float>& x, std::size_t desde, std::size_t hasta) {
  double s = 0.0;
  for (std::size_t i = desde; i < hasta; ++i) s += static_cast<double>(x[i]) * x[i];
  return 10.0 * std::log10(s / static_cast<double>(hasta - desde) + 1e-30);
}

TEST(FiltroSupresionRuido, ACeroDBEsUnRetrasoPuroDe512Muestras) {
  // Blocks that do not end on the 256-sample hop: frames run across calls.
  for (const std::size_t bloque : {480U, 100U, 333U, 1U}) {
    SCOPED_TRACE(bloque);
    auto f = FiltroAudioComposicion::crear<FiltroSupresionRuido>();
    f->establecerAjuste("suppress_level", ValorAjuste::numero(0));
    EXPECT_EQ(f->latenciaMuestras(), 512);
    const auto x = ruidoBlanco(9600, 0.5F, 1);
    auto y = ruidoBlanco(9600, 0.5F, 2);
    const auto yEntrada = y;
    auto l = x;
    pasar(*f, l, y, bloque);
    for (std::size_t i = 0; i < 512; ++i) ASSERT_NEAR(l[i], 0.0F, 1e-6F) << i;
    for (std::size_t i = 512; i < x.size(); ++i) {
      ASSERT_NEAR(l[i], x[i - 512], 1e-5F) << i;
      ASSERT_NEAR(y[i], yEntrada[i - 512], 1e-5F) << i;
    }
  }
}

TEST(FiltroSupresionRuido, AtenuaElRuidoConstanteHastaSuPisoYDejaPasarUnTono) {
  auto f = FiltroAudioComposicion::crear<FiltroSupresionRuido>();
  const std::size_t n = 3 * 48000;
  auto l = ruidoBlanco(n, 0.05F, 3);
  auto r = ruidoBlanco(n, 0.05F, 4);
  const double entrada = potenciaDB(l, 0, n);
  pasar(*f, l, r, 480);
  // About −30 dB once the estimate has settled, on both sides.
  EXPECT_NEAR(potenciaDB(l, n / 2, n) - entrada, -30.0, 3.0);
  EXPECT_NEAR(potenciaDB(r, n / 2, n) - entrada, -30.0, 3.0);

  // A tone well over the learnt noise passes nearly whole.
  std::vector<float> tono(48000), tonoR(48000);
  const auto ruido = ruidoBlanco(tono.size(), 0.05F, 5);
  for (std::size_t i = 0; i < tono.size(); ++i)
    tono[i] = tonoR[i] = 0.5F * std::sin(0.1F * static_cast<float>(i)) + ruido[i];
  const double tonoEntrada = potenciaDB(tono, 0, tono.size());
  pasar(*f, tono, tonoR, 480);
  EXPECT_NEAR(potenciaDB(tono, 24000, 48000) - tonoEntrada, 0.0, 1.0);
}

// Digital silence through the learning frames leaves an estimate of 0, which
// a purely multiplicative creep would never leave: noise arriving afterwards
// must still be suppressed.
TEST(FiltroSupresionRuido, UnaEstimacionAprendidaEnSilencioSeRecupera) {
  auto f = FiltroAudioComposicion::crear<FiltroSupresionRuido>();
  std::vector<float> l(48000, 0.0F), r(48000, 0.0F);
  pasar(*f, l, r, 480);
  for (float v : l) ASSERT_EQ(v, 0.0F);
  const std::size_t n = 3 * 48000;
  l = ruidoBlanco(n, 0.05F, 6);
  r = ruidoBlanco(n, 0.05F, 7);
  const double entrada = potenciaDB(l, 0, n);
  pasar(*f, l, r, 480);
  EXPECT_NEAR(potenciaDB(l, n / 2, n) - entrada, -30.0, 3.0);
}

}  // namespace
}  // namespace travia

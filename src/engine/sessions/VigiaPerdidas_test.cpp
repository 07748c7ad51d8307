#include "engine/sessions/VigiaPerdidas.h"

#include <gtest/gtest.h>

#include <vector>

namespace travia {
namespace {

TEST(VigiaPerdidas, AvisaUnaVezCuandoLaPerdidaPasaDeUnSegundo) {
  // Each case: the running total seen every half second, and the observations
  // (by index) on which the operator is told.
  struct Caso {
    const char* nombre;
    std::vector<std::int64_t> totales;
    std::vector<int> avisos;
  };
  const Caso casos[] = {
      {"nothing lost", {0, 0, 0, 0, 0}, {}},
      {"lost before the watch began", {5000, 5000, 5000}, {}},
      {"half a second of small losses", {0, 10, 20, 20, 20, 20}, {}},
      {"a second of small losses, not more", {0, 10, 20, 20, 30, 30}, {}},
      {"small losses for a second and a half", {0, 10, 20, 30, 40, 50}, {3}},
      {"a second's worth at once", {0, 0, 48000, 48000}, {2}},
      {"a counter that starts over is a new baseline", {0, 100, 0, 48000}, {3}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    VigiaPerdidas vigia;
    std::vector<int> avisos;
    for (std::size_t i = 0; i < c.totales.size(); ++i) {
      if (vigia.observar("canal", c.totales[i], 48000, 0.5 * static_cast<double>(i)))
        avisos.push_back(static_cast<int>(i));
    }
    EXPECT_EQ(avisos, c.avisos);
  }
}

// Catches a watch that only knows runs: a loss in bursts with quiet looks between them reset it and was
// never told, and a single sample lost after a long pause between looks was told at once.
TEST(VigiaPerdidas, CuotaSobreLaVentanaYPausasEntreMiradas) {
  // Each case: (seconds, running total) looks at 30 frames a second, and the looks that tell.
  struct Caso {
    const char* nombre;
    std::vector<std::pair<double, std::int64_t>> miradas;
    std::vector<int> avisos;
  };
  auto rafagas = [](int cada, int perdidos, int segundos) {
    // `perdidos` frames every `cada` looks of half a second, none between.
    std::vector<std::pair<double, std::int64_t>> m;
    std::int64_t total = 0;
    for (int i = 0; i <= 2 * segundos; ++i) {
      if (i > 0 && i % cada == 0) total += perdidos;
      m.emplace_back(0.5 * i, total);
    }
    return m;
  };
  const Caso casos[] = {
      {"6 frames every second (20 %)", rafagas(2, 6, 5), {4}},
      {"2 frames every second (6.7 %)", rafagas(2, 2, 5), {4}},
      {"1 frame every second (3.3 %)", rafagas(2, 1, 8), {}},
      {"one frame after a pause of 1.25 s", {{0, 0}, {0.5, 0}, {1.75, 1}, {2.25, 1}}, {}},
      {"a loss over a second after a pause", {{0, 0}, {0.5, 0}, {1.75, 1}, {2.25, 2}, {2.75, 3}, {3.25, 4}}, {4}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    VigiaPerdidas vigia;
    std::vector<int> avisos;
    for (std::size_t i = 0; i < c.miradas.size(); ++i) {
      if (vigia.observar("lienzo", c.miradas[i].second, 30, c.miradas[i].first)) avisos.push_back(static_cast<int>(i));
    }
    EXPECT_EQ(avisos, c.avisos);
  }
}

// Catches a warning that stays after the loss stopped.
TEST(VigiaPerdidas, ElAvisoCesaTrasUnaVentanaSinPerdidas) {
  VigiaPerdidas vigia;
  vigia.observar("canal", 0, 48000, 0.0);
  EXPECT_TRUE(vigia.observar("canal", 48000, 48000, 0.5));
  EXPECT_TRUE(vigia.avisoVigente("canal"));
  EXPECT_FALSE(vigia.observar("canal", 48000, 48000, 3.0));
  EXPECT_TRUE(vigia.avisoVigente("canal")) << "quiet for less than the window";
  EXPECT_FALSE(vigia.observar("canal", 48000, 48000, 5.5));
  EXPECT_FALSE(vigia.avisoVigente("canal"));
  vigia.olvidar("canal");
  EXPECT_FALSE(vigia.observar("canal", 96000, 48000, 6.0)) << "a new baseline";
}

TEST(VigiaPerdidas, VuelveAAvisarTrasUnMinutoSinPerdidas) {
  VigiaPerdidas vigia;
  vigia.observar("canal", 0, 48000, 0.0);
  EXPECT_TRUE(vigia.observar("canal", 48000, 48000, 0.5));
  EXPECT_FALSE(vigia.observar("canal", 96000, 48000, 30.0)) << "half a minute after the last loss";
  EXPECT_FALSE(vigia.observar("canal", 96000, 48000, 60.0));
  EXPECT_FALSE(vigia.observar("canal", 96000, 48000, 91.0));
  EXPECT_TRUE(vigia.observar("canal", 200000, 48000, 91.5));
}

TEST(VigiaPerdidas, CadaClaveSeVigilaPorSeparado) {
  VigiaPerdidas vigia;
  EXPECT_FALSE(vigia.observar("a", 0, 30, 0.0));
  EXPECT_FALSE(vigia.observar("b", 0, 30, 0.0));
  EXPECT_TRUE(vigia.observar("a", 30, 30, 0.5));
  EXPECT_FALSE(vigia.observar("b", 0, 30, 0.5));
  EXPECT_TRUE(vigia.observar("b", 30, 30, 1.0));
  EXPECT_FALSE(vigia.observar("a", 60, 30, 1.0)) << "told once";
}

}  // namespace
}  // namespace travia

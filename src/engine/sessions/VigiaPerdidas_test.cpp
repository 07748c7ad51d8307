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

#include "platform/clock/RelojHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>

namespace travia::plataforma {
namespace {

using namespace std::chrono_literals;

TEST(RelojHost, EsElMismoRelojQueSteadyClock) {
  const auto antes = std::chrono::steady_clock::now().time_since_epoch();
  const auto ns = std::chrono::nanoseconds(ahoraNs());
  const auto despues = std::chrono::steady_clock::now().time_since_epoch();
  EXPECT_LE(antes, ns);
  EXPECT_LE(ns, despues);
}

TEST(RelojHost, ConversionDeSegundos) {
  struct Caso {
    double segundos;
    std::uint64_t ns;
  };
  const Caso casos[] = {
      {0.0, 0},
      {1.0, 1'000'000'000},
      {0.005, 5'000'000},
      {1.0 / 3.0, 333'333'333},
      {-2.0, 0},
      {std::nan(""), 0},
      {1e30, std::numeric_limits<std::uint64_t>::max()},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.segundos);
    EXPECT_EQ(nsDesdeSegundos(caso.segundos), caso.ns);
  }
  EXPECT_DOUBLE_EQ(segundosDesdeNs(1'500'000'000), 1.5);
  EXPECT_DOUBLE_EQ(segundosDesdeNs(-250'000'000), -0.25);
}

TEST(RelojHost, DormirHastaNoDespiertaAntesDeTiempo) {
  const std::uint64_t limite = ahoraNs() + 3'000'000;
  dormirHasta(limite);
  EXPECT_GE(ahoraNs(), limite);
  const std::uint64_t antes = ahoraNs();
  dormirHasta(antes - 1'000'000'000);  // a past deadline returns at once
  EXPECT_LT(ahoraNs() - antes, 500'000'000u);
}

TEST(EsperaInterrumpible, InterrumpirDespiertaAntesDelPlazo) {
  EsperaInterrumpible espera;
  std::promise<void> esperando;
  auto resultado = std::async(std::launch::async, [&] {
    esperando.set_value();
    return espera.esperarHasta(ahoraNs() + 60'000'000'000ULL);  // one minute
  });
  esperando.get_future().wait();
  espera.interrumpir();
  ASSERT_EQ(resultado.wait_for(10s), std::future_status::ready) << "the wait ignored the interruption";
  EXPECT_TRUE(resultado.get());
}

TEST(EsperaInterrumpible, PlazosEInterrupcionesPendientes) {
  EsperaInterrumpible espera;
  // A deadline in the past returns at once, not interrupted.
  EXPECT_FALSE(espera.esperarHasta(0));
  // A short deadline passes on its own, not before its time.
  const std::uint64_t limite = ahoraNs() + 2'000'000;
  EXPECT_FALSE(espera.esperarHasta(limite));
  EXPECT_GE(ahoraNs(), limite);
  // An interruption that came before the wait is not lost (a stop issued just
  // before the render loop goes to sleep) and ends exactly one wait.
  espera.interrumpir();
  const std::uint64_t antes = ahoraNs();
  EXPECT_TRUE(espera.esperarHasta(ahoraNs() + 60'000'000'000ULL));
  EXPECT_LT(ahoraNs() - antes, 10'000'000'000u);
  EXPECT_FALSE(espera.esperarHasta(ahoraNs() + 1'000'000));
}

}  // namespace
}  // namespace travia::plataforma

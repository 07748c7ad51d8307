/*
 * Checks the conversion of host ticks to seconds in three stages: as plain arithmetic on a
 * timebase, through a clock object fed by a fake reading, and through the process-wide clock
 * against the real host. The fake reading is a shared atomic that a plain function returns, so a
 * test sets it before each call and can expect exact results. A last test ties an audio block's
 * sample count to the length of its buffers.
 */
#include "foundation/Reloj.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/BloqueAudio.h"
#include "platform/clock/RelojHost.h"

namespace travia {
namespace {

std::atomic<std::uint64_t> horaFalsa{0};
std::uint64_t leerHoraFalsa() { return horaFalsa.load(); }

TEST(Reloj, Timebase) {
  struct Caso {
    std::uint32_t numer, denom;
    std::uint64_t ticksPorSegundo;
  };
  // With 125/3 ns per tick, 24,000,000 ticks make 1,000,000,000 ns, so both rows must come out as
  // one second.
  const Caso casos[] = {{125, 3, 24'000'000}, {1, 1, 1'000'000'000}};
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << c.numer << "/" << c.denom);
    const double escala = BaseReloj::escalaDeTimebase(c.numer, c.denom);
    // Near 5e18 doubles lie 1024 apart, so the readings must be subtracted as integers before any
    // conversion; rounding them first would miss by 512 ticks here.
    const std::uint64_t base = 5'000'000'000'000'000'000ULL;
    EXPECT_DOUBLE_EQ(BaseReloj::segundos(base + c.ticksPorSegundo, base, escala), 1.0);
    EXPECT_EQ(BaseReloj::segundos(base, base, escala), 0.0);
    // A stamp older than the base must give a negative time, not a wrapped unsigned difference.
    EXPECT_DOUBLE_EQ(BaseReloj::segundos(base - c.ticksPorSegundo, base, escala), -1.0);
  }
}

TEST(Reloj, LaPrimeraOperacionFijaLaBase) {
  // The first call is a conversion of an older capture stamp: the base is
  // still the host time of that call, not the stamp.
  horaFalsa = 10'000;
  BaseReloj reloj(&leerHoraFalsa, 1, 1);
  EXPECT_DOUBLE_EQ(reloj.desdeHost(4'000), -6e-6);
  horaFalsa = 10'000 + 2'000'000'000ULL;
  EXPECT_DOUBLE_EQ(reloj.ahora(), 2.0);
  EXPECT_EQ(reloj.desdeHost(10'000), 0.0);
}

TEST(Reloj, ProcesoMonotonoDesdeVariosHilos) {
  const double antes = Reloj::ahora();
  EXPECT_GE(antes, 0.0);
  std::vector<std::thread> hilos;
  std::atomic<bool> retroceso{false};
  for (int h = 0; h < 4; ++h) {
    hilos.emplace_back([&] {
      double previo = Reloj::ahora();
      for (int i = 0; i < 10000; ++i) {
        const double t = Reloj::ahora();
        if (t < previo) retroceso = true;
        previo = t;
      }
    });
  }
  for (auto& h : hilos) h.join();
  EXPECT_FALSE(retroceso);
  // This stamp is taken after antes and before the final reading, so its conversion must fall
  // between the two.
  const std::uint64_t ns = plataforma::ahoraNs();
  const double t = Reloj::desdeHost(ns);
  EXPECT_GE(t, antes);
  EXPECT_LE(t, Reloj::ahora());
}

TEST(BloqueAudio, Muestras) {
  EXPECT_EQ((BloqueAudio{{}, {}, 0}).muestras(), 0);
  EXPECT_EQ((BloqueAudio{std::vector<float>(1024), std::vector<float>(1024), 1.5}).muestras(), 1024);
}

}  // namespace
}  // namespace travia

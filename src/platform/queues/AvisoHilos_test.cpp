#include "platform/queues/AvisoHilos.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <future>
#include <thread>
#include <vector>

namespace travia::plataforma {
namespace {

constexpr int kPlazoMs = 10'000;  // generous bound; a healthy run takes microseconds

bool legible(int fd, int esperaMs) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, esperaMs) == 1 && (p.revents & POLLIN) != 0;
}

// Catches a wake-up that does not reach a thread already asleep on the descriptor.
TEST(AvisoHilos, DespiertaAQuienEsperaEnElDescriptorDesdeOtroHilo) {
  AvisoHilos aviso;
  ASSERT_GE(aviso.descriptor(), 0);
  EXPECT_FALSE(legible(aviso.descriptor(), 0));
  std::promise<void> esperando;
  auto despierto = std::async(std::launch::async, [&] {
    esperando.set_value();
    return legible(aviso.descriptor(), kPlazoMs);
  });
  esperando.get_future().wait();
  std::thread([&] { aviso.avisar(); }).join();
  ASSERT_EQ(despierto.wait_for(std::chrono::milliseconds(kPlazoMs)), std::future_status::ready);
  EXPECT_TRUE(despierto.get());
}

// Catches wake-ups that pile up (one consumir leaving the descriptor readable) or a consumir that blocks or
// swallows the next wake-up.
TEST(AvisoHilos, VariosAvisosAntesDeConsumirSonUnoYConsumirLoDejaQuieto) {
  AvisoHilos aviso;
  ASSERT_GE(aviso.descriptor(), 0);
  // Nothing waiting: consumir returns at once and leaves it quiet.
  aviso.consumir();
  EXPECT_FALSE(legible(aviso.descriptor(), 0));

  std::vector<std::thread> hilos;
  for (int i = 0; i < 4; ++i) {
    hilos.emplace_back([&] {
      for (int j = 0; j < 100; ++j) aviso.avisar();
    });
  }
  for (auto& h : hilos) h.join();
  EXPECT_TRUE(legible(aviso.descriptor(), 0));
  aviso.consumir();
  EXPECT_FALSE(legible(aviso.descriptor(), 0));

  // The next wake-up after a consumir is not lost.
  aviso.avisar();
  EXPECT_TRUE(legible(aviso.descriptor(), 0));
  aviso.consumir();
  EXPECT_FALSE(legible(aviso.descriptor(), 0));
}

}  // namespace
}  // namespace travia::plataforma

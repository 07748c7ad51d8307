/*
 * Checks the main queue with two kinds of loop: one the test thread pumps itself, and the default
 * one that starts when no backend is installed. The pumped tests run main-queue tasks only inside
 * procesarHasta, so the locals those tasks change need no lock. Each test puts the previous
 * backend back when it ends.
 */
#include "platform/queues/ColaPrincipal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

#include "platform/clock/Hilo.h"
#include "platform/queues/ColaSerie.h"

namespace travia::plataforma {
namespace {

using namespace std::chrono_literals;
constexpr auto kPlazo = 10s;

// Installs a loop the test pumps itself and puts the previous backend back.
class ColaPrincipalBombeada : public ::testing::Test {
 protected:
  void SetUp() override { previo_ = ColaPrincipal::instalar(bucle_); }
  void TearDown() override {
    bucle_->detener();
    ColaPrincipal::instalar(previo_);
  }

  std::shared_ptr<BucleAsioPrincipal> bucle_ = std::make_shared<BucleAsioPrincipal>();
  std::shared_ptr<BackendColaPrincipal> previo_;
};

TEST_F(ColaPrincipalBombeada, LasTareasCorrenDondeSeBombeaYEnOrden) {
  ColaSerie cola("quelmara.prueba.hacia.principal");
  std::vector<int> orden;
  bool siempreEnPrincipal = true;
  auto anotar = [&](int n) {
    siempreEnPrincipal = siempreEnPrincipal && ColaPrincipal::estaEnCola();
    orden.push_back(n);
  };
  // Posted with async, not sync: the inner ColaPrincipal::sync needs this thread to be pumping, so
  // waiting here would deadlock.
  cola.async([&] {
    EXPECT_FALSE(ColaPrincipal::estaEnCola());
    // Posted first but expected last, since it falls due 20 ms later.
    ColaPrincipal::despuesDe(0.02, [&] { anotar(4); });
    ColaPrincipal::async([&] { anotar(1); });
    ColaPrincipal::async([&] { anotar(2); });
    // sync from a queue waits while the test thread pumps.
    ColaPrincipal::sync([&] { anotar(3); });
  });
  EXPECT_TRUE(bucle_->procesarHasta([&] { return orden.size() == 4; }, kPlazo));
  EXPECT_EQ(orden, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_TRUE(siempreEnPrincipal);
  // Being the pumping thread is not enough; the answer is true only inside a task.
  EXPECT_FALSE(ColaPrincipal::estaEnCola());
}

TEST_F(ColaPrincipalBombeada, TemporizadorRepetidoEnPrincipalSeCancela) {
  int tics = 0;
  TemporizadorRepetido temporizador = ColaPrincipal::repetirCada(0.002, [&] {
    EXPECT_TRUE(ColaPrincipal::estaEnCola());
    // The handle is already assigned when this runs, because no tick can fire before the pumping
    // below.
    if (++tics == 3) temporizador.cancelar();
  });
  EXPECT_TRUE(bucle_->procesarHasta([&] { return tics == 3; }, kPlazo));
  bool marca = false;
  // The mark falls due ten periods later, leaving a timer that was still alive time to tick past
  // 3.
  ColaPrincipal::despuesDe(0.02, [&] { marca = true; });
  EXPECT_TRUE(bucle_->procesarHasta([&] { return marca; }, kPlazo));
  EXPECT_EQ(tics, 3);
  EXPECT_FALSE(temporizador.activo());
}

TEST(ColaPrincipal, SinBackendArrancaSuPropioBucle) {
  // Empties the slot so that the sync below has to start the default loop.
  auto previo = ColaPrincipal::instalar(nullptr);
  auto resultado = std::async(std::launch::async, [] {
    std::string nombre;
    bool enPrincipal = false;
    ColaPrincipal::sync([&] {
      nombre = nombreHiloActual();
      enPrincipal = ColaPrincipal::estaEnCola();
    });
    return nombre + (enPrincipal ? "+" : "-");
  });
  ASSERT_EQ(resultado.wait_for(kPlazo), std::future_status::ready);
  EXPECT_EQ(resultado.get(), "principal+");
  // Restoring the previous backend also returns the loop that sync started, which the test must
  // stop itself; the cast relies on its being a BucleAsioPrincipal.
  auto propio = ColaPrincipal::instalar(previo);
  ASSERT_NE(propio, nullptr);
  EXPECT_TRUE(static_cast<BucleAsioPrincipal&>(*propio).detener());
}

}  // namespace
}  // namespace travia::plataforma

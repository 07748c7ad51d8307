/*
 * Exercises the pacer on a clock that stands still until a test sets it, so the test and not the
 * machine decides when a piece is due. The pacer's queue runs the recording lambda, which stores
 * each piece under m_ and wakes the test. A test enqueues blocks, moves the clock, waits in
 * esperar for a number of pieces and then inspects a copy of the record.
 */
#include "audio/capture/RitmoAudioCaptura.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace travia {
namespace {

using namespace std::chrono_literals;

// A pacer on a clock the test moves, recording each piece with the clock at release.
class RitmoAudioCapturaTest : public ::testing::Test {
 protected:
  // `reloj` is read during delivery, so it is never less than the reading that released the piece,
  // as long as tests only move the clock forwards.
  struct Entrega {
    double tiempo;
    std::int64_t muestras;
    double reloj;
    float primera;
  };

  void SetUp() override {
    ritmo_ = RitmoAudioCaptura::crear([this] { return reloj_.load(); });
    ritmo_->establecerEntregar([this](const BloqueAudio& b) {
      std::lock_guard g(m_);
      entregas_.push_back({b.tiempo, b.muestras(), reloj_.load(), b.l.empty() ? 0.0F : b.l[0]});
      cv_.notify_all();
    });
  }

  bool esperar(std::size_t n) {
    std::unique_lock g(m_);
    // The predicate is tested before sleeping, so pieces delivered before the call count. After 5
    // s without enough of them the result is false.
    return cv_.wait_for(g, 5s, [&] { return entregas_.size() >= n; });
  }
  std::vector<Entrega> entregas() {
    std::lock_guard g(m_);
    return entregas_;
  }
  static BloqueAudio bloque(std::size_t n, double t, float primera = 0) {
    BloqueAudio b{std::vector<float>(n, 0.0F), std::vector<float>(n, 0.0F), t};
    // The left side counts up from `primera`, so a piece's first sample tells its block and its
    // offset there.
    for (std::size_t i = 0; i < n; ++i) b.l[i] = primera + static_cast<float>(i);
    return b;
  }

  std::atomic<double> reloj_{0};
  std::shared_ptr<RitmoAudioCaptura> ritmo_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Entrega> entregas_;
};

TEST_F(RitmoAudioCapturaTest, UnBloqueSaleEnPiezasDe1024CadaUnaCuandoLeToca) {
  const double t = 10.0;
  ritmo_->encolar(bloque(4096, t));
  // Starts where the first block ends, so the piece times run on in even steps of 1024 samples.
  ritmo_->encolar(bloque(1500, t + 4096.0 / 48000));
  for (int k = 0; k < 6; ++k) {
    const double pieza = t + k * 1024.0 / 48000;
    // One microsecond past the release point, so rounding cannot hold the piece back; the next
    // piece is due about 21.3 ms later and keeps waiting.
    reloj_ = pieza - 0.02 + 1e-6;
    ASSERT_TRUE(esperar(static_cast<std::size_t>(k + 1))) << k;
  }
  const auto e = entregas();
  ASSERT_EQ(e.size(), 6U);
  const std::int64_t tamanos[] = {1024, 1024, 1024, 1024, 1024, 476};
  for (std::size_t k = 0; k < e.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_DOUBLE_EQ(e[k].tiempo, t + static_cast<double>(k) * 1024.0 / 48000);
    EXPECT_EQ(e[k].muestras, tamanos[k]);
    // Pieces 0 to 3 begin at samples 0, 1024, 2048 and 3072 of the first block, pieces 4 and 5 at
    // 0 and 1024 of the second, hence the remainder.
    EXPECT_EQ(e[k].primera, static_cast<float>((k % 4) * 1024));
    // Never before its time less the 20 ms lead.
    EXPECT_GE(e[k].reloj, e[k].tiempo - 0.02);
  }
}

TEST_F(RitmoAudioCapturaTest, UnBloqueYaPasadoSaleEnseguida) {
  reloj_ = 50;
  ritmo_->encolar(bloque(100, 49));
  ASSERT_TRUE(esperar(1));
  EXPECT_DOUBLE_EQ(entregas()[0].tiempo, 49);
}

TEST_F(RitmoAudioCapturaTest, DeTrescientasPiezasAdelantadasQuedanLasDoscientasCuarentaMasNuevas) {
  // One block makes all 300 pieces. The excess is dropped in the same task, before tic runs, so it
  // does not matter whether the clock below moves before or after that task.
  ritmo_->encolar(bloque(300 * 1024, 100));
  reloj_ = 1000;
  ASSERT_TRUE(esperar(240));
  const auto e = entregas();
  EXPECT_EQ(e.size(), 240U);
  // The 60 oldest, pieces 0 to 59, are gone, so the record runs from piece 60 to piece 299.
  EXPECT_DOUBLE_EQ(e.front().tiempo, 100 + 60 * 1024.0 / 48000);
  EXPECT_DOUBLE_EQ(e.back().tiempo, 100 + 299 * 1024.0 / 48000);
}

// The clock only moves once the earlier work has been seen to run, and the old
// stream lies far ahead, so a piece of it that survived would come out before
// the marker block that follows.
TEST_F(RitmoAudioCapturaTest, VaciarTiraLoPendienteYSoloSaleLoNuevo) {
  ritmo_->encolar(BloqueAudio{});  // starts the timer and is itself ignored
  ritmo_->encolar(bloque(4096, 1e6, 1));
  ritmo_->vaciar();
  ritmo_->encolar(bloque(512, 5, 7));
  reloj_ = 100;
  // An old piece left at the front would not be due at 100 and would block the marker behind it,
  // so this wait would time out.
  ASSERT_TRUE(esperar(1));
  reloj_ = 2e6;
  ritmo_->encolar(bloque(10, 2e6, 9));
  ASSERT_TRUE(esperar(2));
  const auto e = entregas();
  ASSERT_EQ(e.size(), 2U);
  EXPECT_EQ(e[0].primera, 7);
  EXPECT_EQ(e[1].primera, 9);
}

TEST_F(RitmoAudioCapturaTest, DetenerTiraLoPendienteYElSiguienteBloqueVuelveAArrancar) {
  ritmo_->encolar(bloque(2048, 1e6));
  ritmo_->detener();
  // If the queue takes this block while the clock is still at 0, it is not yet due and only a
  // restarted timer can release it later.
  ritmo_->encolar(bloque(10, 1, 3));
  reloj_ = 100;
  ASSERT_TRUE(esperar(1));
  reloj_ = 2e6;
  ritmo_->encolar(bloque(10, 2e6, 4));
  ASSERT_TRUE(esperar(2));
  const auto e = entregas();
  ASSERT_EQ(e.size(), 2U);
  EXPECT_EQ(e[0].primera, 3);
  EXPECT_EQ(e[1].primera, 4);
}

}  // namespace
}  // namespace travia

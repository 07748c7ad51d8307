#include "sources/content/ContextoTapMultimedia.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "foundation/Reloj.h"
#include "sources/CatalogoFuentes.h"
#include "sources/FuenteCapturaBase.h"

namespace travia {
namespace {

using plataforma::RelojReproduccion;
using plataforma::TrozoAudioMedios;

// What reached the source, with a bounded wait on it.
struct Recibido {
  std::mutex m;
  std::condition_variable cv;
  std::vector<BloqueAudio> bloques;
  std::int64_t muestras() {
    std::lock_guard b(m);
    std::int64_t n = 0;
    for (const auto& bl : bloques) n += bl.muestras();
    return n;
  }
  bool esperarMuestras(std::int64_t n, std::chrono::milliseconds limite = std::chrono::seconds(5)) {
    std::unique_lock b(m);
    return cv.wait_for(b, limite, [&] {
      std::int64_t total = 0;
      for (const auto& bl : bloques) total += bl.muestras();
      return total >= n;
    });
  }
};

TrozoAudioMedios trozo(double pts, int frames = 480) {
  TrozoAudioMedios t;
  t.frecuencia = 48000;
  t.frames = frames;
  t.pts = pts;
  t.canales.assign(2, std::vector<float>(static_cast<std::size_t>(frames), 0.25f));
  return t;
}

class ContextoTapMultimediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fuente_ = std::make_shared<FuenteCapturaBase>(std::string(CatalogoFuentes::multimedia), DiccionarioAjustes{});
    // The pacer's queue may still be delivering a block while the fixture is
    // torn down, so the delivery keeps what it writes to alive.
    fuente_->establecerAlAudio([r = recibido_](const BloqueAudio& b) {
      {
        std::lock_guard g(r->m);
        r->bloques.push_back(b);
      }
      r->cv.notify_all();
    });
    contexto_ = ContextoTapMultimedia::crear(fuente_, 1.0);
    contexto_->fijarTimebase(reloj_);
  }

  std::shared_ptr<FuenteCapturaBase> fuente_;
  std::shared_ptr<RelojReproduccion> reloj_ = std::make_shared<RelojReproduccion>();
  std::shared_ptr<ContextoTapMultimedia> contexto_;
  std::shared_ptr<Recibido> recibido_ = std::make_shared<Recibido>();
};

TEST_F(ContextoTapMultimediaTest, LoQueNoSePuedeSituarEsperaYSoloLoRecienteSeConvierte) {
  // Paused: no time mapping, so chunks wait; only the newest 64 are kept.
  for (int i = 0; i < 70; ++i) contexto_->procesar(trozo(i * 0.01));
  EXPECT_EQ(contexto_->precargados(), ContextoTapMultimedia::kPrecargaMaxima);
  EXPECT_EQ(recibido_->muestras(), 0);

  // Running with item time 1.0 now: a waiting chunk at p is 1.0 − p old.
  // Those from 0.51 on are younger than half a second (19 of them), plus the
  // current one.
  reloj_->fijarTasaYTiempo(1.0, 1.0);
  const double ahora = Reloj::ahora();
  contexto_->procesar(trozo(1.0));
  EXPECT_EQ(contexto_->precargados(), 0u);
  ASSERT_TRUE(recibido_->esperarMuestras(19 * 480));
  std::lock_guard b(recibido_->m);
  for (const auto& bl : recibido_->bloques) EXPECT_GT(bl.tiempo, ahora - 0.5 - 0.01);
  std::int64_t total = 0;
  for (const auto& bl : recibido_->bloques) total += bl.muestras();
  EXPECT_LE(total, 21 * 480) << "nothing older than half a second was converted";
  // 0.06 … 0.50 came too late: lost, and counted as the source's loss.
  EXPECT_EQ(fuente_->muestrasPerdidas(), 45 * 480);
}

TEST_F(ContextoTapMultimediaTest, ReiniciarYCerrarVacianLoPendiente) {
  for (int i = 0; i < 5; ++i) contexto_->procesar(trozo(i * 0.01));
  contexto_->reiniciar();
  EXPECT_EQ(contexto_->precargados(), 0u);

  // Blocks timed a second ahead wait in the pacer; a reset drops them.
  reloj_->fijarTasaYTiempo(1.0, 0.0);
  for (int i = 0; i < 10; ++i) contexto_->procesar(trozo(1.0 + i * 0.01));
  contexto_->reiniciar();
  contexto_->cerrar();
  contexto_->procesar(trozo(0.0));
  EXPECT_EQ(contexto_->precargados(), 0u);
  // The blocks would have come due 1 s from now; a quarter of a second past
  // that shows none left.
  EXPECT_FALSE(recibido_->esperarMuestras(1, std::chrono::milliseconds(1250))) << "nothing reaches a closed or reset item's source";
}

TEST_F(ContextoTapMultimediaTest, TrasUnBucleElSonidoVuelveALaHoraDelReloj) {
  // A loop seeks back to 0 and holds the clock while the picture there is
  // decoded, so the new pass starts a little after the old one ended. Sound
  // joined straight onto the old pass would be that much ahead of the
  // picture, and a little more at every loop.
  struct Caso {
    double hueco;
    const char* nombre;
  };
  for (const Caso caso : {Caso{0.04, "a seek of 40 ms"}, Caso{0.004, "a seek of 4 ms, loop after loop"}}) {
    SCOPED_TRACE(caso.nombre);
    recibido_ = std::make_shared<Recibido>();
    SetUp();
    reloj_->fijarTasaYTiempo(1.0, 9.9);
    for (int i = 0; i < 10; ++i) contexto_->procesar(trozo(9.9 + i * 0.01));
    double finPasada = Reloj::desdeHost(*reloj_->hostPara(10.0));
    const int pasadas = caso.hueco > 0.01 ? 1 : 6;
    double inicioUltima = 0;
    for (int p = 0; p < pasadas; ++p) {
      // The clock runs again so that item time 0 falls `hueco` after the
      // previous pass's end.
      reloj_->fijarTasaYTiempo(1.0, Reloj::ahora() - (finPasada + caso.hueco));
      inicioUltima = Reloj::desdeHost(*reloj_->hostPara(0.0));
      // A pass of 30 ms, then the seek back again.
      for (int i = 0; i < 3; ++i) contexto_->procesar(trozo(i * 0.01));
      finPasada = Reloj::desdeHost(*reloj_->hostPara(0.03));
    }
    ASSERT_TRUE(recibido_->esperarMuestras((10 + 3 * pasadas) * 480));
    std::lock_guard b(recibido_->m);
    const auto& ultimo = recibido_->bloques[recibido_->bloques.size() - 3];
    EXPECT_NEAR(ultimo.tiempo, inicioUltima, 0.012) << "the last pass's sound starts where the clock puts item time 0";
  }
}

}  // namespace
}  // namespace travia

#include "compositor/filters/FiltroRetrasoVideo.h"

#include <gtest/gtest.h>

#include "testing/compositor/FiltrosPrueba.h"

namespace travia {
namespace {

using plataforma::Imagen;
using plataforma::Rect;

// Frame k of a 4 × 4 source: grey k + 1 (never transparent, never black).
Imagen cuadro(int k, int lado = 4) {
  const auto v = static_cast<std::uint8_t>(k + 1);
  return pruebas::uniforme(lado, lado, v, v, v);
}

// The grey of what the filter shows, or −1 when it shows transparency.
int mostrado(const Imagen& r) {
  auto b = pruebas::renderBGRA(r, 4, 4);
  const auto p = pruebas::pixel(*b, 1, 1);
  return p[3] == 0 ? -1 : p[0] - 1;
}

std::shared_ptr<FiltroRetrasoVideo> retraso(double ms) {
  return ConAjustesComposicion::crear<FiltroRetrasoVideo>({{"delay_ms", ValorAjuste::numero(ms)}});
}

TEST(FiltroRetrasoVideo, SinRetrasoPasaLaImagenYNoEncola) {
  auto f = retraso(0);
  for (int k = 0; k < 5; ++k) {
    auto ctx = pruebas::contextoFiltro(k / 30.0);
    const Imagen e = cuadro(k);
    EXPECT_TRUE(f->aplicar(e, ctx).mismaQue(e));
  }
  EXPECT_EQ(f->cuadrosEnCola(), 0);
}

TEST(FiltroRetrasoVideo, MedioSegundoA30CuadrosVa15Atras) {
  auto f = retraso(500);
  for (int k = 0; k < 60; ++k) {
    SCOPED_TRACE(k);
    auto ctx = pruebas::contextoFiltro(100 + k / 30.0);
    const Imagen r = f->aplicar(cuadro(k), ctx);
    EXPECT_EQ(r.extension(), Rect(0, 0, 4, 4));
    EXPECT_EQ(mostrado(r), k < 15 ? -1 : k - 15);
    // A second drawing within the same frame captures nothing and shows the same.
    auto otra = pruebas::contextoFiltro(100 + k / 30.0 + 0.0005);
    const int enCola = f->cuadrosEnCola();
    EXPECT_EQ(mostrado(f->aplicar(cuadro(k + 100), otra)), k < 15 ? -1 : k - 15);
    EXPECT_EQ(f->cuadrosEnCola(), enCola);
  }
  // Switching the delay off forgets the queue and passes pictures through.
  f->establecerAjustes({{"delay_ms", ValorAjuste::numero(0)}});
  EXPECT_EQ(f->cuadrosEnCola(), 0);
}

TEST(FiltroRetrasoVideo, ElPresupuestoLimitaLaCola) {
  EXPECT_EQ(FiltroRetrasoVideo::capacidad(1920, 1080, 2'000'000'000), 241);
  EXPECT_EQ(FiltroRetrasoVideo::capacidad(3840, 2160, 2'000'000'000), 60);
  EXPECT_EQ(FiltroRetrasoVideo::capacidad(1e6, 1e6, 2'000'000'000), 2);
  EXPECT_EQ(FiltroRetrasoVideo::capacidad(0, 0, 2'000'000'000), 2'000'000'000);

  // A budget of ten 4 × 4 frames and a delay of 20 s: the queue fills and
  // stops; the picture then freezes until the head is old enough.
  auto f = retraso(20000);
  f->memoriaMaxima = 4 * 4 * 4 * 10;
  for (int k = 0; k < 30; ++k) {
    auto ctx = pruebas::contextoFiltro(k / 30.0);
    EXPECT_EQ(mostrado(f->aplicar(cuadro(k), ctx)), -1);
  }
  EXPECT_EQ(f->cuadrosEnCola(), 10);
  // 20 s after the first frame it is released (the full queue did not take
  // this frame); the next frame finds room again.
  auto tarde = pruebas::contextoFiltro(20.0);
  EXPECT_EQ(mostrado(f->aplicar(cuadro(600), tarde)), 0);
  EXPECT_EQ(f->cuadrosEnCola(), 9);
  auto despues = pruebas::contextoFiltro(20.0 + 1 / 30.0);
  EXPECT_EQ(mostrado(f->aplicar(cuadro(601), despues)), 1);
  EXPECT_EQ(f->cuadrosEnCola(), 9);
}

TEST(FiltroRetrasoVideo, UnCambioDeTamanoEmpiezaDeNuevo) {
  auto f = retraso(100);
  for (int k = 0; k < 10; ++k) {
    auto ctx = pruebas::contextoFiltro(k / 30.0);
    f->aplicar(cuadro(k), ctx);
  }
  auto ctx = pruebas::contextoFiltro(10 / 30.0);
  const Imagen r = f->aplicar(cuadro(10, 6), ctx);
  EXPECT_EQ(f->cuadrosEnCola(), 1);
  EXPECT_EQ(r.extension(), Rect(0, 0, 6, 6));
  EXPECT_EQ(mostrado(r), -1);
}

// A render that failed is not queued: it would show a stale buffer later.
TEST(FiltroRetrasoVideo, UnRenderFallidoNoSeEncola) {
  class MotorQueFalla : public MotorGraficoComposicion {
   public:
    bool renderizar(const plataforma::Imagen&, plataforma::BufferPixeles&) const override { return false; }
  };
  auto f = retraso(100);
  for (int k = 0; k < 10; ++k) {
    ContextoRenderComposicion ctx(std::make_shared<MotorQueFalla>(), k / 30.0, {1920, 1080}, 30);
    EXPECT_EQ(mostrado(f->aplicar(cuadro(k), ctx)), -1);
  }
  EXPECT_EQ(f->cuadrosEnCola(), 0);
}

}  // namespace
}  // namespace travia

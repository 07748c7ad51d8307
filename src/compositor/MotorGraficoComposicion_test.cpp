/*
 * Checks the pixel-format names and codes, the engine's pools, tags and drawing, the default
 * render context, and the compositor lock. The engine tests go through the shared instance, and
 * the lock tests through the one global lock, so each must let go of it before it ends. Drawing is
 * judged by comparing pixels with a source whose values depend on their position.
 */
#include "compositor/MotorGraficoComposicion.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "compositor/ContextoRenderComposicion.h"
#include "testing/image/ImagenesPrueba.h"

namespace travia {
namespace {

TEST(FormatoPixelComposicion, TextosYCodigos) {
  EXPECT_EQ(desdeTexto<FormatoPixelComposicion>("NV12"), FormatoPixelComposicion::nv12);
  EXPECT_EQ(desdeTexto<FormatoPixelComposicion>("BGRA"), FormatoPixelComposicion::bgra);
  // Names match by exact case.
  EXPECT_EQ(desdeTexto<FormatoPixelComposicion>("nv12"), std::nullopt);
  // The code is the four letters as bytes, first letter highest: 'BGRA' is 0x42475241, which is
  // 1111970369.
  EXPECT_EQ(tipoCV(FormatoPixelComposicion::bgra), 1111970369u);
  EXPECT_EQ(tipoCV(FormatoPixelComposicion::nv12), 875704438u);
  const auto casos = todosLosCasos<FormatoPixelComposicion>();
  EXPECT_EQ(casos[0], FormatoPixelComposicion::bgra);
  EXPECT_EQ(casos[1], FormatoPixelComposicion::nv12);
}

TEST(MotorGraficoComposicion, PoolsBuffersMarcadosYUmbral) {
  using namespace plataforma;
  auto motor = MotorGraficoComposicion::compartido();
  ASSERT_EQ(motor, MotorGraficoComposicion::compartido());
  EXPECT_FALSE(motor->crearPool(16, 16, 0x34323066u));  // '420f' is not a canvas format
  EXPECT_FALSE(motor->crearPool(0, 16, tipoCV(FormatoPixelComposicion::bgra)));

  struct Caso {
    FormatoPixelComposicion formato;
    Colorimetria esperada;
  };
  const Caso casos[] = {
      {FormatoPixelComposicion::bgra, {PrimariosColor::bt709, TransferenciaColor::srgb, MatrizColor::rgb, RangoColor::completo}},
      {FormatoPixelComposicion::nv12, {PrimariosColor::bt709, TransferenciaColor::bt709, MatrizColor::bt709, RangoColor::video}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(textoDe(c.formato));
    auto pool = motor->crearPool(32, 18, tipoCV(c.formato));
    ASSERT_TRUE(pool);
    std::vector<std::shared_ptr<BufferPixeles>> tenidos;
    // Sixteen is the default limit of sacarBuffer. The buffers are held in tenidos because one let
    // go would return to the pool and the limit would not be reached.
    for (int i = 0; i < 16; ++i) {
      auto b = motor->sacarBuffer(*pool);
      ASSERT_TRUE(b);
      EXPECT_EQ(b->colorimetria(), c.esperada);
      tenidos.push_back(std::move(b));
    }
    EXPECT_FALSE(motor->sacarBuffer(*pool));
    // Giving one back leaves 15 out, so the next request fits again.
    tenidos.pop_back();
    EXPECT_TRUE(motor->sacarBuffer(*pool));
  }
  EXPECT_EQ(motor->espacioColor().transferencia, TransferenciaColor::srgb);
  EXPECT_EQ(motor->espacioLineal().transferencia, TransferenciaColor::lineal);
}

TEST(MotorGraficoComposicion, RenderizaLaParteVisibleDeUnaImagenMayor) {
  using namespace plataforma;
  // The largest values are 6 * 39 = 234 and 8 * 29 = 232, so nothing wraps in a byte and each
  // source pixel differs from the others.
  auto fuente = pruebas::bufferBGRA(40, 30, [](int x, int f) {
    return pruebas::Bgra8{static_cast<std::uint8_t>(6 * x), static_cast<std::uint8_t>(8 * f), 50, 255};
  });
  auto motor = MotorGraficoComposicion::compartido();
  auto destino = BufferPixeles::crear(25, 20, FormatoPixel::bgra);
  // Moving the picture by (-3, -4) brings source pixel (3, 4) to (0, 0); the last one drawn, (24,
  // 19), comes from (27, 23).
  ASSERT_TRUE(motor->renderizar(Imagen::desdeBuffer(fuente).trasladada(-3, -4), *destino));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 25; ++x) ASSERT_EQ(pruebas::pixel(*destino, x, y), pruebas::pixel(*fuente, x + 3, y + 4));
}

TEST(ContextoRenderComposicion, PorDefectoUsaElMotorCompartido) {
  auto c = std::make_shared<ContextoRenderComposicion>(nullptr, 1.5, Tamano{1920, 1080}, 30);
  EXPECT_EQ(c->motor, MotorGraficoComposicion::compartido());
  EXPECT_EQ(c->profundidad, 0);
  // Same address, so the context draws on the engine's own workers.
  EXPECT_EQ(c->ciContext().pool, &c->motor->dispositivo());
}

TEST(CerrojoComposicion, EsRecursivoYUnico) {
  std::lock_guard a(cerrojoComposicion());
  std::lock_guard b(cerrojoComposicion());  // a scene composed inside a canvas takes it again
  // Both start as true, so the expectations below fail unless the thread really writes false.
  bool otroHiloEntro = true;
  bool otroHiloLoTiene = true;
  std::thread([&] {
    // A plain lock() here would hang: this thread would wait for a lock whose holder is waiting in
    // join().
    otroHiloEntro = cerrojoComposicion().try_lock();
    otroHiloLoTiene = cerrojoComposicion().retenidoPorEsteHilo();
  }).join();
  EXPECT_FALSE(otroHiloEntro);
  EXPECT_FALSE(otroHiloLoTiene);
  EXPECT_TRUE(cerrojoComposicion().retenidoPorEsteHilo());
}

TEST(CerrojoComposicion, SabeSiEsteHiloLoTiene) {
  EXPECT_FALSE(cerrojoComposicion().retenidoPorEsteHilo());
  {
    std::scoped_lock a(cerrojoComposicion());
    {
      // Takes the try_lock path, which raises the count by itself: it goes 1, 2, then back to 1
      // when b ends.
      std::unique_lock b(cerrojoComposicion(), std::try_to_lock);
      ASSERT_TRUE(b.owns_lock());
    }
    EXPECT_TRUE(cerrojoComposicion().retenidoPorEsteHilo()) << "the outer hold remains after the inner one ends";
  }
  EXPECT_FALSE(cerrojoComposicion().retenidoPorEsteHilo());
}

}  // namespace
}  // namespace travia

/*
 * Drives a 64x36 canvas with a test clock that grants frames by count, and checks that a
 * subscriber gets them as NV12, gets none after cancelling, and can still use both functions once
 * the canvas is gone.
 */
#include "engine/sessions/AccesoLienzoRender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "testing/Esperar.h"
#include "testing/compositor/RelojCuadrosPrueba.h"
#include "testing/media_sources/FuentesPrueba.h"

namespace travia {
namespace {

TEST(AccesoLienzoRender, EntregaCuadrosNV12DelProgramaHastaCancelar) {
  auto reloj = std::make_shared<pruebas::RelojCuadrosPrueba>();
  auto lienzo = std::make_shared<LienzoRender>(Orientacion::horizontal, FormatoVideo{64, 36, 30},
                                               MotorGraficoComposicion::compartido(), reloj);
  auto escena = std::make_shared<EscenaRender>("e", Tamano{64, 36});
  escena->agregar(std::make_shared<pruebas::FuenteColorPrueba>(plataforma::ColorRGBA{1, 1, 1, 1}, Tamano{64, 36}));
  lienzo->cambiarEscena(escena);

  const AccesoLienzo acceso = accesoLienzo(lienzo);
  EXPECT_EQ(acceso.formato, (FormatoVideo{64, 36, 30}));
  std::mutex m;
  std::condition_variable cv;
  int cuadros = 0;
  std::shared_ptr<plataforma::BufferPixeles> ultimo;
  auto cancelar = acceso.suscribir([&](std::shared_ptr<plataforma::BufferPixeles> b, double) {
    std::scoped_lock c(m);
    ++cuadros;
    ultimo = std::move(b);
    cv.notify_all();
  });
  // Started after subscribing, so neither of the two granted frames is missed and the wait for
  // exactly 2 can succeed.
  lienzo->iniciar();
  reloj->permitir(2);
  {
    std::unique_lock c(m);
    ASSERT_TRUE(cv.wait_for(c, std::chrono::seconds(10), [&] { return cuadros == 2; }));
    ASSERT_EQ(ultimo->formato(), plataforma::FormatoPixel::nv12);
    EXPECT_NEAR(ultimo->plano(0)[0], 235, 1);  // white in video range
  }
  cancelar();
  // Rendering goes on to 4 frames while the receiver's count must stay at 2: cancelling ends the
  // delivery, not the canvas.
  reloj->permitir(2);
  pruebas::esperarQue([&] { return lienzo->estadisticas().cuadrosRenderizados >= 4; }, std::chrono::seconds(10));
  lienzo->detener();
  EXPECT_EQ(lienzo->estadisticas().cuadrosRenderizados, 4);
  std::scoped_lock c(m);
  EXPECT_EQ(cuadros, 2);

  lienzo.reset();
  cancelar();  // the canvas has gone: nothing happens
  // With the canvas gone the weak pointer no longer locks, and subscribing must still return a
  // function that can be called.
  EXPECT_TRUE(acceso.suscribir([](auto, double) {}) != nullptr);
}

}  // namespace
}  // namespace travia

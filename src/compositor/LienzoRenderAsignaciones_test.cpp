#include "compositor/LienzoRender.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>

#include "testing/Esperar.h"
#include "testing/TrampaAsignaciones.h"
#include "testing/compositor/RelojCuadrosPrueba.h"
#include "testing/media_sources/FuentesPrueba.h"

namespace travia {
namespace {

using pruebas::TrampaAsignaciones;

// The drawing engine as a canvas uses it, with the rendering of a picture
// into a buffer left out of the count: that work (tiles, worker hand-off)
// belongs to the engine, not to the canvas.
class MotorSinContarTeselas : public MotorGraficoComposicion {
 public:
  bool renderizar(const plataforma::Imagen& i, plataforma::BufferPixeles& b) const override {
    TrampaAsignaciones::Pausa pausa;
    return MotorGraficoComposicion::renderizar(i, b);
  }
  bool convertir(const plataforma::BufferPixeles& a, plataforma::BufferPixeles& b) const override {
    TrampaAsignaciones::Pausa pausa;
    return MotorGraficoComposicion::convertir(a, b);
  }
  bool renderizarYConvertir(const plataforma::Imagen& i, plataforma::BufferPixeles& a,
                            plataforma::BufferPixeles& b) const override {
    TrampaAsignaciones::Pausa pausa;
    return MotorGraficoComposicion::renderizarYConvertir(i, a, b);
  }
};

// A warm canvas's frame allocates, on its render thread, only the picture's
// recipe: the same count as building that recipe for the same times outside
// the loop. Subscriptions, pooled buffers, hand-over and figures add nothing.
TEST(LienzoRender, UnCuadroEnCalienteSoloAsignaLaRecetaDeSuImagen) {
  if (!TrampaAsignaciones::disponible) GTEST_SKIP() << "allocations are not counted in this build";
  constexpr int kCalor = 40, kCuadros = 60;
  auto reloj = std::make_shared<pruebas::RelojCuadrosPrueba>();
  auto lienzo = std::make_shared<LienzoRender>(Orientacion::horizontal, FormatoVideo{320, 180, 30},
                                               std::make_shared<MotorSinContarTeselas>(), reloj);
  auto escena = std::make_shared<EscenaRender>("e", Tamano{320, 180});
  escena->agregar(
      std::make_shared<pruebas::FuenteColorPrueba>(plataforma::ColorRGBA{0.25f, 0.5f, 0.75f, 1}, Tamano{320, 180}));
  escena->agregar(std::make_shared<pruebas::FuentePatronPrueba>(Tamano{160, 90}));
  lienzo->cambiarEscena(escena);

  // Two subscribers of one picture and an NV12 one; the first arms the trap
  // after the warm-up frames and disarms it kCuadros frames later, so the
  // count spans exactly kCuadros turns of the loop.
  std::atomic<int> cuadros{0};
  std::array<double, kCuadros> tiempos{};
  lienzo->suscribir(FormatoPixelComposicion::bgra, false, [&](std::shared_ptr<plataforma::BufferPixeles>, double t) {
    const int n = ++cuadros;
    if (n > kCalor && n <= kCalor + kCuadros) tiempos[static_cast<std::size_t>(n - kCalor - 1)] = t;
    if (n == kCalor) TrampaAsignaciones::armar();
    if (n == kCalor + kCuadros) TrampaAsignaciones::desarmar();
  });
  lienzo->suscribir(FormatoPixelComposicion::bgra, false, [](auto, double) {});
  lienzo->suscribir(FormatoPixelComposicion::nv12, false, [](auto, double) {});
  lienzo->iniciar();
  TrampaAsignaciones::reiniciar();
  reloj->permitir(kCalor + kCuadros);
  pruebas::esperarQue([&] { return cuadros >= kCalor + kCuadros; }, std::chrono::seconds(30));
  lienzo->detener();
  ASSERT_EQ(cuadros.load(), kCalor + kCuadros);
  const long delLienzo = TrampaAsignaciones::atrapadas();

  // The recipes of the frames between two arms of the trap: the frame that
  // armed it (after its first subscriber) up to the one that disarmed it.
  TrampaAsignaciones::reiniciar();
  TrampaAsignaciones::armar();
  for (double t : tiempos) (void)lienzo->imagenPrograma(t);
  TrampaAsignaciones::desarmar();
  const long deLasRecetas = TrampaAsignaciones::atrapadas();

  EXPECT_GT(deLasRecetas, 0);
  EXPECT_EQ(delLienzo, deLasRecetas) << "el lienzo asigna " << (delLienzo - deLasRecetas) / kCuadros
                                     << " veces por cuadro además de la receta";
}

}  // namespace
}  // namespace travia

// Blurs whose whole extent is worked once, chained: the first tiles of a
// frame ask for all of them at once from every thread of the pool.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "platform/image/Renderizador.h"
#include "testing/image/ImagenesPrueba.h"

namespace travia::plataforma {
namespace {

using pruebas::Bgra8;
using pruebas::bufferBGRA;
using pruebas::bytesVisibles;

// A hung render cannot be cancelled: the test reports it and ends the
// process rather than wait for ctest's own limit.
template <class F>
auto conLimite(F&& f, std::chrono::seconds limite) {
  auto promesa = std::make_shared<std::promise<decltype(f())>>();
  auto resultado = promesa->get_future();
  std::thread([promesa, f = std::forward<F>(f)]() mutable { promesa->set_value(f()); }).detach();
  if (resultado.wait_for(limite) != std::future_status::ready) {
    std::fprintf(stderr, "la llamada no terminó en %lld s\n", static_cast<long long>(limite.count()));
    std::fflush(stderr);
    std::_Exit(1);
  }
  return resultado.get();
}

TEST(DesenfoquesEncadenados, TresAnchosSobreUnaImagenFinitaTerminanYNoDependenDeLasTeselas) {
  auto fuente = bufferBGRA(160, 90, [](int x, int f) {
    return Bgra8{static_cast<std::uint8_t>(3 * x), static_cast<std::uint8_t>(5 * f), 40, 255};
  });
  struct Caso {
    const char* nombre;
    double sigma;
  };
  // Full-size box passes and the coarse grid.
  for (const Caso& c : {Caso{"cajas", 9}, Caso{"rejilla gruesa", 40}}) {
    SCOPED_TRACE(c.nombre);
    // Each render gets a recipe of its own: a node's intermediate is worked
    // once, so the threads must meet the blurs unprepared.
    auto render = [&](OpcionesRender o) {
      return conLimite(
          [&fuente, sigma = c.sigma, o] {
            const Imagen receta = Imagen::desdeBuffer(fuente)
                                      .desenfoqueGaussiano(sigma)
                                      .desenfoqueGaussiano(sigma)
                                      .desenfoqueGaussiano(sigma)
                                      .trasladada(40, 30);
            return bytesVisibles(*pruebas::renderBGRA(receta, 240, 150, o));
          },
          std::chrono::seconds(60));
    };
    const auto uno = render({.hilos = 1, .anchoTesela = 240, .altoTesela = 150});
    for (int vez = 0; vez < 5; ++vez) EXPECT_TRUE(render({.anchoTesela = 16, .altoTesela = 8}) == uno);
  }
}

}  // namespace
}  // namespace travia::plataforma

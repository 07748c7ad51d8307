// A 1920×1080 program picture made of a wall of nested scenes, composed and
// rendered to BGRA as a canvas does each frame: the bound on scenes per
// picture must leave a wall of that many within a 30 fps frame period
// (33 ms). Each panel holds a camera-sized pattern scaled into its cell, and
// in the "anidadas" runs smaller scenes of its own.
//
//   travia_bench_escenas [--benchmark_filter=…]

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "compositor/EscenaRender.h"
#include "platform/image/Renderizador.h"
#include "platform/video/BufferPixeles.h"
#include "testing/media_sources/FuentesPrueba.h"

namespace {

using namespace travia;
using namespace travia::plataforma;

constexpr double W = 1920, H = 1080;

// `paneles` scenes in a square grid over the picture, each with `porPanel` more inside.
std::shared_ptr<EscenaRender> pared(int paneles, int porPanel) {
  auto fuente = std::make_shared<pruebas::FuentePatronPrueba>(Tamano{640, 360});
  auto pared = std::make_shared<EscenaRender>("pared", Tamano{W, H});
  const int lado = static_cast<int>(std::ceil(std::sqrt(paneles)));
  for (int i = 0; i < paneles; ++i) {
    auto panel = std::make_shared<EscenaRender>("panel", Tamano{640, 360});
    panel->agregar(fuente);
    for (int k = 0; k < porPanel; ++k) {
      auto dentro = std::make_shared<EscenaRender>("dentro", Tamano{640, 360});
      dentro->agregar(fuente);
      auto e = panel->agregar(dentro);
      e->escala = {0.25, 0.25};
      e->posicion = {160.0 * k, 0};
    }
    auto e = pared->agregar(panel);
    e->escala = {W / lado / 640, H / lado / 360};
    e->posicion = {W / lado * (i % lado), H / lado * (i / lado)};
  }
  return pared;
}

void Pared(benchmark::State& s) {
  auto escena = pared(static_cast<int>(s.range(0)), static_cast<int>(s.range(1)));
  auto b = BufferPixeles::crear(static_cast<int>(W), static_cast<int>(H), FormatoPixel::bgra);
  for (auto _ : s) {
    ContextoRenderComposicion ctx(nullptr, 0, {W, H}, 30);
    renderizar(escena->componer(ctx), *b, {});
    benchmark::DoNotOptimize(b->datos());
    s.counters["escenas"] = ctx.escenasCompuestas;
  }
}
BENCHMARK(Pared)
    ->ArgNames({"paneles", "anidadas"})
    ->Args({64, 0})
    ->Args({80, 2})
    ->Args({255, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

// Video filters on one 1920×1080 frame rendered to BGRA, as a canvas does
// with a filtered full-frame camera. bench/compare-filtros runs ffmpeg's
// equivalent filters on the same frame size in the same run. CPU time is the
// whole process's: a blur spreads its whole-extent work over the pool.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "compositor/filters/FiltroAplicarLUT.h"
#include "compositor/filters/FiltrosClave.h"
#include "compositor/filters/FiltrosGeometria.h"
#include "compositor/filters/FiltrosNitidezDesenfoque.h"
#include "platform/image/Renderizador.h"
#include "platform/video/BufferPixeles.h"

namespace {

using namespace travia;
using namespace travia::plataforma;

constexpr int W = 1920, H = 1080;

// A green backdrop with a coloured pattern in its middle third, so the key
// has both kinds of pixel.
std::shared_ptr<BufferPixeles> cuadro() {
  static auto b = [] {
    auto r = BufferPixeles::crear(W, H, FormatoPixel::bgra);
    for (int y = 0; y < H; ++y) {
      std::uint8_t* f = r->plano(0) + y * r->paso(0);
      for (int x = 0; x < W; ++x) {
        const bool centro = x > W / 3 && x < 2 * W / 3;
        const std::uint8_t c[4] = {static_cast<std::uint8_t>(centro ? (x * 3) % 256 : 20),
                                   static_cast<std::uint8_t>(centro ? (y * 5) % 256 : 230),
                                   static_cast<std::uint8_t>(centro ? (x ^ y) % 256 : 30), 255};
        std::memcpy(f + 4 * x, c, 4);
      }
    }
    return r;
  }();
  return b;
}

int hilosDe(const benchmark::State& s) {
  const int h = static_cast<int>(s.range(0));
  return h == 0 ? PoolTrabajadores::compartido().hilos() : h;
}

void correr(benchmark::State& s, FiltroVideoComposicion& f, int ancho = W, int alto = H) {
  auto b = BufferPixeles::crear(ancho, alto, FormatoPixel::bgra);
  ContextoRenderComposicion ctx(nullptr, 0, {W, H}, 30);
  const int hilos = hilosDe(s);
  renderizar(f.aplicar(Imagen::desdeBuffer(cuadro(), true), ctx), *b, {.hilos = hilos});
  for (auto _ : s) {
    renderizar(f.aplicar(Imagen::desdeBuffer(cuadro(), true), ctx), *b, {.hilos = hilos});
    benchmark::DoNotOptimize(b->datos());
  }
  s.counters["hilos"] = hilos;
}

void ClaveCromatica(benchmark::State& s) {
  auto f = ConAjustesComposicion::crear<FiltroClaveCromatica>();
  correr(s, *f);
}

void DesenfoqueGaussiano100(benchmark::State& s) {
  auto f = ConAjustesComposicion::crear<FiltroDesenfoqueVideo>({{"radio", ValorAjuste::numero(100)}});
  correr(s, *f);
}

// A 33-point identity table, the size graders usually export.
void LUT3D(benchmark::State& s) {
  const std::string ruta = std::string(std::getenv("TRAVIA_CUBE") ? std::getenv("TRAVIA_CUBE") : "/tmp/travia_bench_33.cube");
  {
    std::ofstream o(ruta);
    o << "LUT_3D_SIZE 33\n";
    for (int b = 0; b < 33; ++b)
      for (int g = 0; g < 33; ++g)
        for (int r = 0; r < 33; ++r) o << r / 32.0 << ' ' << g / 32.0 << ' ' << b / 32.0 << '\n';
  }
  auto f = ConAjustesComposicion::crear<FiltroAplicarLUT>(
      {{"image_path", ValorAjuste::texto(ruta)}, {"passthrough_alpha", ValorAjuste::booleano(false)}});
  if (f->dimension() != 33) s.SkipWithError("tabla no leída");
  correr(s, *f);
}

void LanczosA720(benchmark::State& s) {
  auto f = ConAjustesComposicion::crear<FiltroEscaladoAspecto>(
      {{"resolution", ValorAjuste::texto("1280x720")}, {"sampling", ValorAjuste::texto("lanczos")}});
  correr(s, *f, 1280, 720);
}

void Nitidez(benchmark::State& s) {
  auto f = ConAjustesComposicion::crear<FiltroNitidez>();
  correr(s, *f);
}

}  // namespace

#define FILTRO(f)                                                                                   \
  BENCHMARK(f)->ArgName("hilos")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()
FILTRO(ClaveCromatica);
FILTRO(DesenfoqueGaussiano100);
FILTRO(LUT3D);
FILTRO(LanczosA720);
FILTRO(Nitidez);

BENCHMARK_MAIN();

// Image engine at 1920×1080: the reference canvas scene rendered to BGRA and
// NV12 with 1, 2 and all threads, and BGRA → NV12 against libswscale in the
// same run. bench/compare-imagen puts the scene beside ffmpeg's filter graph.

#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>

extern "C" {
#include <libswscale/swscale.h>
}

#include "platform/image/Renderizador.h"
#include "platform/video/BufferPixeles.h"

namespace {

using namespace travia::plataforma;

constexpr int W = 1920, H = 1080;

std::shared_ptr<BufferPixeles> relleno(int w, int h, bool alfa) {
  auto b = BufferPixeles::crear(w, h, FormatoPixel::bgra);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* f = b->plano(0) + y * b->paso(0);
    for (int x = 0; x < w; ++x) {
      const auto a = static_cast<std::uint8_t>(alfa ? 64 + (x + y) % 160 : 255);
      const std::uint8_t c[4] = {static_cast<std::uint8_t>(x * a / 255 % (a + 1)), static_cast<std::uint8_t>(y * a / 1080),
                                 static_cast<std::uint8_t>((x ^ y) % (a + 1)), a};
      std::memcpy(f + 4 * x, c, 4);
    }
  }
  return b;
}

// Opaque background colour; a full-size layer; a 1280×720 layer scaled
// bilinearly to full frame; a 400×300 layer with alpha at an offset. The
// layers are not marked opaque, so nothing below them is skipped.
// With `opacas`, the full-size and scaled layers are marked opaque, as
// capture sources mark theirs, so what they cover is skipped.
Imagen escena(bool opacas = false) {
  static auto completa = relleno(W, H, false);
  static auto media = relleno(1280, 720, false);
  static auto pequena = relleno(400, 300, true);
  Imagen r = Imagen::color({0.1f, 0.2f, 0.4f, 1}).recortada(Rect(0, 0, W, H));
  r = Imagen::desdeBuffer(completa, opacas).sobre(r);
  r = Imagen::desdeBuffer(media, opacas).transformada(Transformacion::escala(1.5, 1.5)).sobre(r);
  r = Imagen::desdeBuffer(pequena).trasladada(100, 200).sobre(r);
  return r;
}

int hilosDe(const benchmark::State& s) {
  const int h = static_cast<int>(s.range(0));
  return h == 0 ? PoolTrabajadores::compartido().hilos() : h;
}

void Escena(benchmark::State& s, FormatoPixel f, bool opacas = false, bool flotante = false) {
  auto b = BufferPixeles::crear(W, H, f);
  const int hilos = hilosDe(s);
  const OpcionesRender o{.hilos = hilos, .soloFlotante = flotante};
  renderizar(escena(opacas), *b, o);  // fixtures and scratch memory warm
  for (auto _ : s) {
    // The recipe is rebuilt every frame, as a canvas does.
    renderizar(escena(opacas), *b, o);
    benchmark::DoNotOptimize(b->datos());
  }
  s.counters["hilos"] = hilos;
}

void EscenaBGRA(benchmark::State& s) { Escena(s, FormatoPixel::bgra); }
void EscenaNV12(benchmark::State& s) { Escena(s, FormatoPixel::nv12); }
void EscenaOpacaNV12(benchmark::State& s) { Escena(s, FormatoPixel::nv12, true); }
// The same scene on the float path, which every other recipe takes.
void EscenaNV12Flotante(benchmark::State& s) { Escena(s, FormatoPixel::nv12, false, true); }

// The memory floor of the scene: reading its three sources once and writing
// an NV12 frame, with no arithmetic to speak of. No composition can beat it.
void SueloMemoria(benchmark::State& s) {
  static auto completa = relleno(W, H, false);
  static auto media = relleno(1280, 720, false);
  static auto pequena = relleno(400, 300, true);
  auto b = BufferPixeles::crear(W, H, FormatoPixel::nv12);
  for (auto _ : s) {
    std::uint64_t x = 0;
    for (auto* f : {completa.get(), media.get(), pequena.get()}) {
      const auto* p = f->datos();
      std::uint64_t v = 0;
      for (std::size_t i = 0; i + 8 <= f->bytes(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        v ^= w;
      }
      x += v;
    }
    std::memset(b->datos(), static_cast<int>(x & 0x7F), b->bytes());
    benchmark::DoNotOptimize(b->datos());
  }
}

// Item scaling with the Lanczos choice, down and up, on one thread.
void Lanczos(benchmark::State& s) {
  static auto completa = relleno(W, H, false);
  const double escala = static_cast<double>(s.range(0)) / 100.0;
  auto b = BufferPixeles::crear(W, H, FormatoPixel::bgra);
  for (auto _ : s) {
    renderizar(Imagen::desdeBuffer(completa).escaladaLanczos(escala), *b, {.hilos = 1});
    benchmark::DoNotOptimize(b->datos());
  }
}

void ConversionNV12(benchmark::State& s) {
  auto fuente = relleno(W, H, false);
  auto nv12 = BufferPixeles::crear(W, H, FormatoPixel::nv12);
  const int hilos = hilosDe(s);
  for (auto _ : s) {
    convertirBGRAaNV12(*fuente, *nv12, {.hilos = hilos});
    benchmark::DoNotOptimize(nv12->datos());
  }
  s.counters["hilos"] = hilos;
}

void ConversionNV12Swscale(benchmark::State& s) {
  auto fuente = relleno(W, H, false);
  auto nv12 = BufferPixeles::crear(W, H, FormatoPixel::nv12);
  SwsContext* sws = sws_getContext(W, H, AV_PIX_FMT_BGRA, W, H, AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr, nullptr);
  const int* tabla = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(sws, tabla, 1, tabla, 0, 0, 1 << 16, 1 << 16);
  const std::uint8_t* src[] = {fuente->plano(0)};
  const int srcPaso[] = {static_cast<int>(fuente->paso(0))};
  std::uint8_t* dst[] = {nv12->plano(0), nv12->plano(1)};
  const int dstPaso[] = {static_cast<int>(nv12->paso(0)), static_cast<int>(nv12->paso(1))};
  for (auto _ : s) {
    sws_scale(sws, src, srcPaso, 0, H, dst, dstPaso);
    benchmark::DoNotOptimize(nv12->datos());
  }
  sws_freeContext(sws);
}

// The blur filter on a full frame: the cost must not grow with sigma.
void DesenfoqueGaussiano(benchmark::State& s) {
  static auto completa = relleno(W, H, false);
  auto b = BufferPixeles::crear(W, H, FormatoPixel::bgra);
  const double sigma = static_cast<double>(s.range(0));
  for (auto _ : s) {
    const Imagen im = Imagen::desdeBuffer(completa);
    renderizar(im.fijadaAExtension().desenfoqueGaussiano(sigma).recortada(im.extension()), *b, {});
    benchmark::DoNotOptimize(b->datos());
  }
}

}  // namespace

BENCHMARK(DesenfoqueGaussiano)->ArgName("sigma")->Arg(5)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EscenaBGRA)->ArgName("hilos")->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// The CPU time counts the pool's threads too, for bench/compare-imagen.
BENCHMARK(EscenaNV12)->ArgName("hilos")->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(EscenaNV12Flotante)->ArgName("hilos")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EscenaOpacaNV12)->ArgName("hilos")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SueloMemoria)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(Lanczos)->ArgName("escala%")->Arg(50)->Arg(150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ConversionNV12)->ArgName("hilos")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ConversionNV12Swscale)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();

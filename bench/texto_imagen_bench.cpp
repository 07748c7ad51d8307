// Per-frame cost of drawing a title and of decoding a full-HD still; run
// through bench/compare-texto-imagen, which times ImageMagick doing the same.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/draw/DecodificadorImagen.h"
#include "platform/draw/DibujoTexto.h"

namespace {

using namespace travia::plataforma;

// Three lines of 72-pixel text with a 4-pixel outline and a 6-pixel shadow.
void TextoTresLineas72(benchmark::State& estado) {
  EstiloTexto e;
  e.familia = "DejaVu Sans";
  e.tamano = 72;
  e.contorno = 4;
  e.sombra = true;
  e.desplazamientoSombra = 6;
  for (auto _ : estado) {
    auto r = dibujarTexto("Quelmara Travia\nEn directo\nTítulo de prueba", e);
    if (!r) estado.SkipWithError("no text drawn");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(TextoTresLineas72)->Unit(benchmark::kMillisecond);

// The PNG named by TRAVIA_PNG_1080.
void DecodificarPNG1080(benchmark::State& estado) {
  const char* ruta = std::getenv("TRAVIA_PNG_1080");
  if (!ruta) {
    estado.SkipWithError("TRAVIA_PNG_1080 is not set");
    return;
  }
  for (auto _ : estado) {
    auto r = decodificarImagen(ruta, 1);
    if (!r) estado.SkipWithError("not decoded");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(DecodificarPNG1080)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Cost of each dynamics, equaliser and noise filter on one stereo channel per
// 10 ms quantum (480 samples). bench/compare-filtros-audio runs ffmpeg's
// counterparts over the same kind of audio in the same run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "audio/filters/ContextoFiltroAudio.h"
#include "audio/filters/FiltroEcualizador3Bandas.h"
#include "audio/filters/FiltroSupresionRuido.h"
#include "audio/filters/FiltrosCompresionAudio.h"
#include "audio/filters/FiltrosPuertaAudio.h"

namespace travia {
namespace {

// One second of a tone over noise, speech-like in level: it crosses the
// gate's and compressor's thresholds now and then.
struct Senal {
  std::vector<float> l, r;
  Senal() : l(48000), r(48000) {
    std::mt19937 g(7);
    std::uniform_real_distribution<float> ruido(-0.01F, 0.01F);
    for (std::size_t i = 0; i < l.size(); ++i) {
      const float envolvente = 0.5F + 0.5F * std::sin(2.0F * 3.14159265F * 2.0F * static_cast<float>(i) / 48000.0F);
      const float tono = 0.4F * envolvente * std::sin(0.0575F * static_cast<float>(i));
      l[i] = tono + ruido(g);
      r[i] = 0.9F * tono + ruido(g);
    }
  }
};

// One second (100 quanta) per iteration, copied in while the clock is
// stopped: a single quantum is a microsecond or two, too little to time on
// its own.
void medir(benchmark::State& estado, FiltroAudioComposicion& filtro) {
  static const Senal fuente;
  constexpr std::size_t cuantos = 100;
  std::vector<float> l(fuente.l.size()), r(fuente.r.size());
  ContextoFiltroAudio contexto;
  for (auto _ : estado) {
    estado.PauseTiming();
    std::copy(fuente.l.begin(), fuente.l.end(), l.begin());
    std::copy(fuente.r.begin(), fuente.r.end(), r.begin());
    estado.ResumeTiming();
    for (std::size_t q = 0; q < cuantos; ++q) filtro.procesar(l.data() + 480 * q, r.data() + 480 * q, 480, contexto);
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(r.data());
  }
  estado.counters["s_por_cuanto"] = benchmark::Counter(
      static_cast<double>(cuantos), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <class F>
void BM_Filtro(benchmark::State& estado) {
  auto filtro = FiltroAudioComposicion::crear<F>();
  medir(estado, *filtro);
}
BENCHMARK(BM_Filtro<FiltroPuertaRuido>)->Name("puerta");
BENCHMARK(BM_Filtro<FiltroCompresorAudio>)->Name("compresor");
BENCHMARK(BM_Filtro<FiltroLimitadorAudio>)->Name("limitador");
BENCHMARK(BM_Filtro<FiltroEcualizador3Bandas>)->Name("ecualizador");
BENCHMARK(BM_Filtro<FiltroSupresionRuido>)->Name("supresor");

}  // namespace
}  // namespace travia

BENCHMARK_MAIN();

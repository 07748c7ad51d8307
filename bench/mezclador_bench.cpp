// Cost of the mixer tick per channel and per 10 ms quantum, and apart from it
// the input side of a channel (the drift-correcting resampler that runs on the
// source's thread). bench/compare-mezclador runs the peers over the same audio.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/MezcladorAudio.h"
#include "audio/filters/FiltroEcualizador3Bandas.h"
#include "audio/filters/FiltrosAudioSimples.h"
#include "audio/filters/FiltrosCompresionAudio.h"
#include "audio/filters/FiltrosPuertaAudio.h"
#include "foundation/BloqueAudio.h"

namespace travia {
namespace {

// Refilling the rings is the sources' work, untimed; ten quanta ahead is where
// a live source writes, 100 ms before the mixer reads.
constexpr std::int64_t tanda = 10;

struct Escenario {
  std::shared_ptr<MezcladorAudio> mezclador = MezcladorAudio::crear(nullptr, [] { return 0.0; });
  std::vector<std::shared_ptr<CanalAudioMezcla>> canales;
  BloqueAudio entrada{std::vector<float>(480), std::vector<float>(480), 0.0};
  std::int64_t cuanto = 0;
  std::int64_t bloques = 0;

  Escenario(int n, bool realista, bool dinamica = false) {
    for (std::size_t i = 0; i < 480; ++i) {
      entrada.l[i] = 0.2F * std::sin(0.03F * static_cast<float>(i));
      entrada.r[i] = 0.2F * std::cos(0.05F * static_cast<float>(i));
    }
    mezclador->establecerAlBloque([this](const BloqueAudio& b) { bloques += static_cast<std::int64_t>(b.l.size()); });
    mezclador->reiniciar(1.0);
    for (int i = 0; i < n; ++i) {
      auto canal = mezclador->agregarCanal("c" + std::to_string(i), "Canal " + std::to_string(i), true);
      if (realista) {
        auto ganancia = FiltroAudioComposicion::crear<FiltroGananciaAudio>();
        ganancia->establecerAjuste("db", ValorAjuste::numero(-3));
        auto retraso = FiltroAudioComposicion::crear<FiltroRetrasoAudio>();
        retraso->establecerAjuste("delay_ms", ValorAjuste::numero(40));
        if (dinamica)
          canal->establecerFiltros({FiltroAudioComposicion::crear<FiltroPuertaRuido>(),
                                    FiltroAudioComposicion::crear<FiltroCompresorAudio>(),
                                    FiltroAudioComposicion::crear<FiltroEcualizador3Bandas>()});
        else
          canal->establecerFiltros({ganancia, retraso});
        if (i < 2) canal->establecerMonitoreo(ModoMonitoreoAudio::monitorYSalida);
      }
      canales.push_back(canal);
    }
    alimentar(tanda + 102);
    for (int q = 0; q < 100; ++q) paso();
  }

  // Producers' side: fills every ring up to `cuantos` quanta ahead.
  std::int64_t alimentado = 0;
  void alimentar(std::int64_t cuantos) {
    for (; alimentado < cuanto + cuantos; ++alimentado) {
      entrada.tiempo = 1.0 + 0.01 * static_cast<double>(alimentado);
      for (auto& c : canales) c->recibir(entrada);
    }
  }

  void paso() {
    mezclador->procesar(1.0 + 0.01 * static_cast<double>(cuanto + 1));
    ++cuanto;
  }
};


template <typename Estado>
void medirTicks(Estado& estado, Escenario& e) {
  std::int64_t enTanda = 0;
  for (auto _ : estado) {
    if (enTanda++ == tanda) {
      estado.PauseTiming();
      e.alimentar(tanda + 2);
      enTanda = 1;
      estado.ResumeTiming();
    }
    e.paso();
  }
}

void porCanalYCuanto(benchmark::State& estado, int canales) {
  estado.counters["s_por_canal_cuanto"] =
      benchmark::Counter(canales, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TickSinFiltros(benchmark::State& estado) {
  const int n = static_cast<int>(estado.range(0));
  Escenario e(n, false);
  medirTicks(estado, e);
  benchmark::DoNotOptimize(e.bloques);
  porCanalYCuanto(estado, n);
}
BENCHMARK(BM_TickSinFiltros)->Arg(1)->Arg(4)->Arg(16)->Arg(64);

// Eight channels with gain and delay, meters, and two on the monitoring bus.
void BM_TickRealista(benchmark::State& estado) {
  Escenario e(8, true);
  medirTicks(estado, e);
  benchmark::DoNotOptimize(e.bloques);
  porCanalYCuanto(estado, 8);
}
BENCHMARK(BM_TickRealista);

// Eight channels each with gate, compressor and equaliser, meters, and two on
// the monitoring bus: the microphone strip of a real production. The share of
// one core is the time per tick over its 10 ms.
void BM_TickConDinamica(benchmark::State& estado) {
  Escenario e(8, true, true);
  medirTicks(estado, e);
  benchmark::DoNotOptimize(e.bloques);
  estado.counters["fraccion_de_nucleo"] =
      benchmark::Counter(0.01, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TickConDinamica);

// One 480-sample block through a channel's drift-correcting input, with the
// ratio slightly off 1 as with any real source.
void BM_EntradaCanal(benchmark::State& estado) {
  CanalAudioMezcla canal("c", "Canal", {}, true);
  BloqueAudio b{std::vector<float>(480, 0.1F), std::vector<float>(480, 0.1F), 1.0};
  std::string nombre;
  std::vector<float> l(480), r(480);
  std::int64_t k = 0;
  for (auto _ : estado) {
    b.tiempo = 1.0 + 0.0100001 * static_cast<double>(k);
    canal.recibir(b);
    if (++k % 256 == 0) canal.leerCuanto(48000 + 480 * (k - 256), 480, l.data(), r.data(), nombre);
  }
  estado.counters["s_por_bloque"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}
BENCHMARK(BM_EntradaCanal);

}  // namespace
}  // namespace travia

BENCHMARK_MAIN();

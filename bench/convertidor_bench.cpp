// Cost of converting one 10 ms captured packet (441 frames of 44.1 kHz s16
// stereo) into a 48 kHz block: decoding, channel selection, resampling and
// the block handed out. bench/compare-convertidor runs ffmpeg's aresample over
// the same data in the same run.
//   TRAVIA_BENCH_ENTRADA=<raw s16le 44.1 kHz stereo file> (else a synthetic tone)

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <vector>

#include "audio/capture/ConvertidorAudioCaptura.h"

namespace travia {
namespace {

std::vector<char> entrada() {
  if (const char* ruta = std::getenv("TRAVIA_BENCH_ENTRADA")) {
    std::ifstream f(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  std::vector<char> datos(44100 * 10 * 4);
  for (std::size_t k = 0; k < datos.size() / 4; ++k) {
    const auto v = static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(k) / 44100));
    for (int c = 0; c < 2; ++c) {
      datos[k * 4 + static_cast<std::size_t>(2 * c)] = static_cast<char>(v & 0xFF);
      datos[k * 4 + static_cast<std::size_t>(2 * c) + 1] = static_cast<char>((v >> 8) & 0xFF);
    }
  }
  return datos;
}

void BM_Convertir44a48(benchmark::State& estado) {
  const auto datos = entrada();
  constexpr std::size_t bytesPaquete = 441 * 4;
  const std::size_t paquetes = datos.size() / bytesPaquete;
  const auto formato = *FormatoPCM::desdeNombre("s16le", 44100, 2);
  ConvertidorAudioCaptura convertidor;
  std::size_t p = 0;
  double tiempo = 1.0;
  std::int64_t hechos = 0;
  for (auto _ : estado) {
    if (p == paquetes) {
      p = 0;
    }
    const BufferPCM buffer{datos.data() + p * bytesPaquete, bytesPaquete, 2};
    auto bloque = convertidor.procesar({&buffer, 1}, formato, 441, tiempo);
    benchmark::DoNotOptimize(bloque);
    tiempo += 0.01;
    ++p;
    ++hechos;
  }
  estado.counters["s_por_paquete"] =
      benchmark::Counter(static_cast<double>(hechos), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Convertir44a48);

}  // namespace
}  // namespace travia

BENCHMARK_MAIN();

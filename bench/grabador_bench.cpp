// CPU cost of recording pre-encoded 1080p30 packets to fragmented MP4, beside
// ffmpeg stream-copying the same file with fragments in the same run.
// bench/grabador_comparar prints the ratio.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>

#include "output/recording/Grabador.h"
#include "testing/ProcesoHijo.h"
#include "testing/recording/PaquetesPrueba.h"

namespace {

using namespace travia;
namespace fs = std::filesystem;

const pruebas::OrigenPrueba kOrigen{.video = "testsrc2=size=1920x1080:rate=30",
                                    .audio = "sine=frequency=1000:sample_rate=48000",
                                    .segundos = 60,
                                    .gop = 60};

double segundosCPU(int quien) {
  rusage u{};
  getrusage(quien, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

fs::path carpetaSalida() {
  fs::path p = fs::temp_directory_path() / "travia-bench-grabador";
  fs::create_directories(p);
  return p;
}

// Packets already in memory, as the encoding session hands them over; the
// time counted is this process's CPU (queue and finisher threads included).
void BM_GrabadorFragmentado(benchmark::State& state) {
  static const auto material = pruebas::paquetesCodificados(kOrigen);
  for (auto _ : state) {
    fs::remove_all(carpetaSalida());
    AjustesGrabador a;
    a.carpeta = carpetaSalida();
    a.formato = FormatoGrabacion::mp4Fragmentado;
    double antes = segundosCPU(RUSAGE_SELF);
    Grabador g(a);
    g.empezar(material.video, material.audio);
    for (const auto& p : material.paquetes) g.enviar(p);
    g.terminar();
    state.SetIterationTime(segundosCPU(RUSAGE_SELF) - antes);
  }
}
BENCHMARK(BM_GrabadorFragmentado)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The peer's CPU: a child process, counted through RUSAGE_CHILDREN.
void ffmpeg(benchmark::State& state, std::vector<std::string> salida) {
  fs::path entrada = pruebas::archivoCodificado(kOrigen);
  for (auto _ : state) {
    fs::remove_all(carpetaSalida());
    carpetaSalida();
    pruebas::OpcionesProceso o;
    o.argumentos = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", entrada.string(), "-c", "copy"};
    o.argumentos.insert(o.argumentos.end(), salida.begin(), salida.end());
    double antes = segundosCPU(RUSAGE_CHILDREN);
    auto r = pruebas::ejecutarProceso(std::move(o), std::chrono::minutes(2));
    if (!r || r->codigo != 0) state.SkipWithError("ffmpeg falló");
    state.SetIterationTime(segundosCPU(RUSAGE_CHILDREN) - antes);
  }
}

void BM_FfmpegCopiaFragmentada(benchmark::State& state) {
  ffmpeg(state, {"-movflags", "frag_keyframe+empty_moov", (carpetaSalida() / "ffmpeg.mp4").string()});
}
BENCHMARK(BM_FfmpegCopiaFragmentada)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Reading the input alone, which ffmpeg pays and the recorder does not.
void BM_FfmpegSoloLectura(benchmark::State& state) { ffmpeg(state, {"-f", "null", "-"}); }
BENCHMARK(BM_FfmpegSoloLectura)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

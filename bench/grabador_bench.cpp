// CPU cost of recording pre-encoded 1080p30 packets to fragmented MP4.
// bench/compare-grabador has ffmpeg stream-copy the same file with fragments
// in the same run and prints the ratio.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>

#include "PrincipalBanco.h"
#include "output/recording/Grabador.h"
#include "testing/media/MediosCodificados.h"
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

}  // namespace

// --archivo: prints the encoded file the packets come from (made when missing),
// which bench/compare-grabador has ffmpeg copy beside this benchmark.
int main(int argc, char** argv) {
  return travia::banco::principal(argc, argv, "--archivo", [] { return pruebas::archivoCodificado(kOrigen).string(); });
}

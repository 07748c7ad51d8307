// H.264 encoding cost per frame through our compression session, for the
// presets a live canvas can use, and how many 1080p30 encodes run side by side.
// bench/compare-codificador runs ffmpeg's own x264 path beside it.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/codec/SesionCompresionH264.h"
#include "platform/video/BufferPixeles.h"
#include "testing/encoding/LienzoFalso.h"

namespace {

using travia::plataforma::BufferPixeles;
using travia::plataforma::FormatoPixel;
using travia::plataforma::SesionCompresionH264;

constexpr int kCuadrosDistintos = 90;
constexpr int kFps = 30;

std::vector<std::shared_ptr<BufferPixeles>> cuadros(int ancho, int alto) {
  std::vector<std::shared_ptr<BufferPixeles>> v;
  for (int k = 0; k < kCuadrosDistintos; ++k) {
    auto b = BufferPixeles::crear(ancho, alto, FormatoPixel::nv12);
    travia::pruebas::LienzoFalso::dibujar(*b, k);
    v.push_back(std::move(b));
  }
  return v;
}

// Configured as the live path configures it: CBR 6000 kbps, 2 s grid,
// zerolatency, High profile; the handler copies each unit out once, as the
// output layer does.
struct Codificacion {
  std::unique_ptr<SesionCompresionH264> sesion;
  std::vector<std::uint8_t> copia;
  std::int64_t bytes = 0;
  std::int64_t cuadro = 0;

  Codificacion(int ancho, int alto, const std::string& preset) {
    sesion = std::move(*SesionCompresionH264::crear(ancho, alto));
    sesion->tiempoReal(true);
    sesion->prioridadVelocidad(true);
    if (!preset.empty()) sesion->presetX264(preset);
    sesion->perfil(travia::plataforma::PerfilCodecH264::high);
    sesion->fpsEsperados(kFps);
    sesion->intervaloMaximoClave(kFps * 3);
    sesion->colorBT709();
    sesion->tasaConstante(6'000'000);
    sesion->alSalir([this](int, bool, const travia::plataforma::MuestraH264* m) {
      if (!m) return;
      copia.assign(m->datos.begin(), m->datos.end());
      bytes += static_cast<std::int64_t>(copia.size());
    });
    sesion->preparar();
  }

  void uno(const std::vector<std::shared_ptr<BufferPixeles>>& fuente) {
    const auto k = cuadro++;
    sesion->codificar(fuente[static_cast<std::size_t>(k % kCuadrosDistintos)], k * 3000, 3000, k % 60 == 0);
    sesion->completar();
  }
};

// Processor time of every thread of the process, in ms: the encoder's worker
// threads do the work, so the benchmark's own CPU column misses it.
double cpuProcesoMs() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return (static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000.0) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000.0;
}

void BM_Codificar(benchmark::State& estado, int ancho, int alto, std::string preset) {
  const auto fuente = cuadros(ancho, alto);
  Codificacion c(ancho, alto, preset);
  for (int k = 0; k < 10; ++k) c.uno(fuente);  // warm-up: first key frame and rate control
  const double cpu0 = cpuProcesoMs();
  std::int64_t n = 0;
  for (auto _ : estado) {
    c.uno(fuente);
    ++n;
  }
  // Cores one live encode at 30 fps keeps busy: what decides how many fit.
  estado.counters["nucleos_a_30fps"] = (cpuProcesoMs() - cpu0) / static_cast<double>(n) * kFps / 1000.0;
  estado.counters["kbps"] = benchmark::Counter(static_cast<double>(c.bytes) * 8 / 1000.0 * kFps / static_cast<double>(c.cuadro));
  estado.SetLabel(c.sesion->nombreCodificador());
}

// N live 1080p30 encodes at once, each fed as fast as it takes frames; an
// encode keeps up with real time when its rate stays at or above 30 fps.
void BM_Simultaneas(benchmark::State& estado, std::string preset) {
  const int n = static_cast<int>(estado.range(0));
  const auto fuente = cuadros(1920, 1080);
  std::vector<std::unique_ptr<Codificacion>> cs;
  for (int i = 0; i < n; ++i) cs.push_back(std::make_unique<Codificacion>(1920, 1080, preset));
  constexpr int kPorVuelta = 60;
  double peorFps = 1e9;
  for (auto _ : estado) {
    std::vector<std::thread> hilos;
    std::vector<double> fps(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      hilos.emplace_back([&, i] {
        const auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < kPorVuelta; ++k) cs[static_cast<std::size_t>(i)]->uno(fuente);
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
        fps[static_cast<std::size_t>(i)] = kPorVuelta / d.count();
      });
    }
    for (auto& h : hilos) h.join();
    for (double f : fps) peorFps = std::min(peorFps, f);
  }
  estado.counters["fps_peor"] = peorFps;
  estado.counters["tiempo_real"] = peorFps >= kFps ? 1 : 0;
}

void registrar() {
  for (const char* preset : {"ultrafast", "superfast", "veryfast"}) {
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{1080, 1920}}) {
      benchmark::RegisterBenchmark(("Codificar/" + std::to_string(w) + "x" + std::to_string(h) + "/" + preset).c_str(),
                                   BM_Codificar, w, h, std::string(preset))
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->MinTime(3.0);
    }
    benchmark::RegisterBenchmark((std::string("Simultaneas/") + preset).c_str(), BM_Simultaneas, std::string(preset))
        ->DenseRange(1, 4)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(2);
  }
}

// --yuv FILE WIDTH HEIGHT: writes the benchmark's frames as raw NV12 so the
// peer encodes exactly the same pictures.
int escribirYuv(const char* ruta, int ancho, int alto) {
  std::FILE* f = std::fopen(ruta, "wb");
  if (!f) return 1;
  for (const auto& b : cuadros(ancho, alto)) {
    for (int p = 0; p < 2; ++p) {
      for (int y = 0; y < b->altoPlano(p); ++y) {
        std::fwrite(b->plano(p) + static_cast<std::size_t>(y) * b->paso(p), 1, static_cast<std::size_t>(ancho), f);
      }
    }
  }
  return std::fclose(f) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--yuv") == 0) return escribirYuv(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  registrar();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

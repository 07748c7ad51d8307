// The RTMP client against ffmpeg pushing the same pre-encoded 1080p30
// 6000 kbps file to nginx on loopback, in one run:
//  - paced (real time, 60 s): CPU seconds per minute of stream, ours and
//    ffmpeg's (-re -c copy), and their ratio;
//  - unpaced: MB/s into nginx, ours and ffmpeg's (-c copy), and their ratio.
// ffmpeg's figures include reading the MP4; ours start from packets already
// in memory, as an encoding session hands them over. bench/rtmp_bench.sh runs it.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "streaming/rtmp/ClienteRTMP.h"
#include "testing/rtmp/MediosPrueba.h"
#include "testing/rtmp/ServiciosRTMP.h"

extern char** environ;

namespace {

using namespace travia;
using namespace travia::pruebas;
namespace fs = std::filesystem;

constexpr double kSegundos = 60;

struct Entorno {
  fs::path archivo;
  MediosPrueba medios;
  std::unique_ptr<ServidorNginxRTMP> nginx;
  std::size_t bytesMedios = 0;
};

Entorno& entorno() {
  static Entorno e = [] {
    Entorno r;
    const fs::path carpeta = pruebas::carpetaBuild() / "pruebas-medios";
    auto m = MediosPrueba::generar(carpeta, kSegundos, 1920, 1080, 30, 6000);
    if (!m) throw std::runtime_error(m.error());
    r.medios = std::move(*m);
    r.archivo = carpeta / "medios-1920x1080-30-6000.mp4";
    for (const auto& p : r.medios.paquetes) r.bytesMedios += p.datos.size();
    auto n = ServidorNginxRTMP::iniciar();
    if (!n) throw std::runtime_error(n.error());
    r.nginx = std::move(*n);
    return r;
  }();
  return e;
}

double cpuPropio() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Medida {
  double cpu = 0;
  double pared = 0;
};

// Runs ffmpeg to completion and reads its CPU time from the kernel's accounting.
std::future<Medida> ffmpegEmpuja(const std::string& url, bool alRitmo) {
  return std::async(std::launch::async, [url, alRitmo] {
    std::vector<std::string> a = {"ffmpeg", "-nostdin", "-loglevel", "error"};
    if (alRitmo) a.push_back("-re");
    for (const char* s : {"-i", entorno().archivo.c_str(), "-c", "copy", "-f", "flv"}) a.emplace_back(s);
    a.push_back(url);
    std::vector<char*> argv;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return Medida{};
    int estado = 0;
    rusage u{};
    wait4(pid, &estado, 0, &u);
    Medida m;
    m.pared = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    m.cpu = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
            static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    return m;
  });
}

// Publishes the whole clip through our client and waits until the last byte left.
Medida nosotrosEmpujamos(const std::string& url, double velocidad) {
  OpcionesClienteRTMP o;
  o.segundosMaximosEnCola = 1e9;  // measure the wire, not the congestion rule
  o.segundosVaciadoAlTerminar = 600;
  auto c = ClienteRTMP::crear(url, "", "bench", o);
  c->empezar(entorno().medios.video, entorno().medios.audio);
  while (c->estado() != EstadoClienteRTMP::transmitiendo()) {
    if (c->estado().esError()) throw std::runtime_error(c->estado().descripcion());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double cpu0 = cpuPropio();
  const auto t0 = std::chrono::steady_clock::now();
  entregarAlRitmo(*c, entorno().medios, velocidad, nullptr, false);
  std::promise<void> fin;
  c->terminar([&] { fin.set_value(); });
  fin.get_future().wait();
  Medida m;
  m.pared = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  m.cpu = cpuPropio() - cpu0;
  return m;
}

void BM_CpuPorMinutoAlRitmo(benchmark::State& state) {
  auto& e = entorno();
  for (auto _ : state) {
    auto suyo = ffmpegEmpuja(e.nginx->url("ffmpeg-ritmo"), true);
    const Medida nuestra = nosotrosEmpujamos(e.nginx->url("travia-ritmo"), 1.0);
    const Medida ffmpeg = suyo.get();
    state.SetIterationTime(nuestra.pared);
    state.counters["travia_cpu_s_por_min"] = nuestra.cpu * 60.0 / kSegundos;
    state.counters["ffmpeg_cpu_s_por_min"] = ffmpeg.cpu * 60.0 / kSegundos;
    state.counters["razon_travia_ffmpeg"] = ffmpeg.cpu > 0 ? nuestra.cpu / ffmpeg.cpu : 0;
    fmt::print(stderr, "al ritmo: travia {:.3f} s CPU/min, ffmpeg {:.3f} s CPU/min, razón {:.2f}\n",
               nuestra.cpu * 60.0 / kSegundos, ffmpeg.cpu * 60.0 / kSegundos, nuestra.cpu / ffmpeg.cpu);
  }
}
BENCHMARK(BM_CpuPorMinutoAlRitmo)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_RendimientoSinRitmo(benchmark::State& state) {
  auto& e = entorno();
  const double mb = static_cast<double>(e.bytesMedios) / 1e6;
  int n = 0;
  for (auto _ : state) {
    const Medida nuestra = nosotrosEmpujamos(e.nginx->url(fmt::format("travia-libre{}", n)), 0.0);
    const Medida ffmpeg = ffmpegEmpuja(e.nginx->url(fmt::format("ffmpeg-libre{}", n++)), false).get();
    state.SetIterationTime(nuestra.pared);
    state.counters["travia_MB_s"] = mb / nuestra.pared;
    state.counters["ffmpeg_MB_s"] = mb / ffmpeg.pared;
    state.counters["razon_travia_ffmpeg"] = ffmpeg.pared / nuestra.pared;
    fmt::print(stderr, "sin ritmo: travia {:.0f} MB/s ({:.2f} s CPU), ffmpeg {:.0f} MB/s ({:.2f} s CPU), razón {:.2f}\n",
               mb / nuestra.pared, nuestra.cpu, mb / ffmpeg.pared, ffmpeg.cpu, ffmpeg.pared / nuestra.pared);
  }
}
BENCHMARK(BM_RendimientoSinRitmo)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

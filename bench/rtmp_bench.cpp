// The RTMP client pushing a pre-encoded 1080p30 6000 kbps file to nginx on
// loopback:
//  - paced (real time, 60 s): CPU seconds per minute of stream;
//  - unpaced: MB/s into nginx and the CPU seconds it took.
// Ours starts from packets already in memory, as an encoding session hands
// them over. bench/compare-rtmp runs it with ffmpeg pushing the same file
// into the same nginx (-re -c copy paced, at the same time; -c copy unpaced,
// after each run) and prints the ratios.
//   TRAVIA_RTMP_SERVIDOR=rtmp://127.0.0.1:<port>/live  the server to push to
//     (else an nginx of the benchmark's own)
//   travia_bench_rtmp --medios   prints the file and the bytes of its packets
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include "PrincipalBanco.h"
#include "streaming/rtmp/ClienteRTMP.h"
#include "testing/rtmp/MediosPrueba.h"
#include "testing/rtmp/ServiciosRTMP.h"

namespace {

using namespace travia;
using namespace travia::pruebas;
namespace fs = std::filesystem;

constexpr double kSegundos = 60;

struct Entorno {
  fs::path archivo;
  MediosPrueba medios;
  std::unique_ptr<ServidorNginxRTMP> nginx;
  std::string servidor;
  std::size_t bytesMedios = 0;

  std::string url(const std::string& clave) const { return nginx ? nginx->url(clave) : servidor + "/" + clave; }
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
    if (const char* servidor = std::getenv("TRAVIA_RTMP_SERVIDOR")) {
      r.servidor = servidor;
    } else {
      auto n = ServidorNginxRTMP::iniciar();
      if (!n) throw std::runtime_error(n.error());
      r.nginx = std::move(*n);
    }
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
    const Medida nuestra = nosotrosEmpujamos(e.url("travia-ritmo"), 1.0);
    state.SetIterationTime(nuestra.pared);
    state.counters["travia_cpu_s_por_min"] = nuestra.cpu * 60.0 / kSegundos;
  }
}
BENCHMARK(BM_CpuPorMinutoAlRitmo)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// One run per call, so the script can alternate it with ffmpeg's.
void BM_RendimientoSinRitmo(benchmark::State& state) {
  auto& e = entorno();
  const double mb = static_cast<double>(e.bytesMedios) / 1e6;
  for (auto _ : state) {
    const Medida nuestra = nosotrosEmpujamos(
        e.url(fmt::format("travia-libre-{}", std::chrono::steady_clock::now().time_since_epoch().count())), 0.0);
    state.SetIterationTime(nuestra.pared);
    state.counters["travia_MB_s"] = mb / nuestra.pared;
    state.counters["travia_cpu_s"] = nuestra.cpu;
  }
}
BENCHMARK(BM_RendimientoSinRitmo)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return travia::banco::principal(argc, argv, "--medios", [] {
    const auto& e = entorno();
    return fmt::format("{} {}", e.archivo.string(), e.bytesMedios);
  });
}

// CPU cost of capturing a whole 1920×1080 monitor at 60 frames per second:
// shared-memory grabs straight into the frames, the pointer drawn in, frames
// handed to a consumer that keeps only the latest. Run by
// bench/compare-captura-pantalla beside ffmpeg's x11grab on the same server.
//   travia_bench_captura_pantalla <seconds> [pid]   (DISPLAY names the server)
// With a pid, that process's windows are left out of the picture as the
// studio's own are, and what lies beneath them is composed in.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/screen/ContenidoPantalla.h"
#include "platform/screen/FlujoPantalla.h"

using namespace travia::plataforma;

namespace {

double cpuSegundos() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
  const double segundos = argc > 1 ? std::atof(argv[1]) : 10.0;
  auto contenido = leerContenidoCompartible(true);
  if (!contenido) {
    std::fprintf(stderr, "sin servidor X: %s\n", std::string(descripcionErrorPantalla(contenido.error())).c_str());
    return 1;
  }
  const auto& p = contenido->pantallas.front();
  FiltroContenido filtro;
  filtro.x = p.x;
  filtro.y = p.y;
  filtro.ancho = p.ancho;
  filtro.alto = p.alto;
  if (argc > 2) filtro.procesosExcluidos = {static_cast<pid_t>(std::atoi(argv[2]))};
  ConfiguracionCaptura config;
  config.ancho = p.ancho;
  config.alto = p.alto;
  config.intervaloValor = 1000;
  config.intervaloEscala = 60000;
  std::mutex m;
  std::shared_ptr<BufferPixeles> ultimo;
  std::atomic<long> completos{0};
  std::atomic<long> inactivos{0};
  auto flujo = FlujoPantalla::crear(filtro, config,
                                    [&](const FotogramaPantalla& f) {
                                      if (f.estado == EstadoFotograma::inactivo) {
                                        ++inactivos;
                                        return;
                                      }
                                      ++completos;
                                      std::lock_guard l(m);
                                      ultimo = f.buffer;
                                    },
                                    {});
  const double cpu0 = cpuSegundos();
  const auto t0 = std::chrono::steady_clock::now();
  if (!flujo->iniciar()) return 1;
  std::this_thread::sleep_for(std::chrono::duration<double>(segundos));
  flujo->detener();
  const double reales = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double cpu = cpuSegundos() - cpu0;
  std::printf("%.6f %.3f %ld %ld\n", cpu / reales, reales, completos.load(), inactivos.load());
  return 0;
}

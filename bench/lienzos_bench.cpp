// Both canvases at once (1920×1080 and 1080×1920 at 30 fps), each with a
// reference scene (background, a full-size moving layer, a scaled layer, an
// alpha overlay, a nested scene) and one NV12 and one BGRA program
// subscriber, for 20 s. Prints per canvas the average and maximum render time
// and the skipped frames, and the CPU seconds spent per second of output
// beside the machine's load, which inflates it on a shared machine. Also how
// many layers of each canvas the float nodes paint (the rest is fixed point).
//
//   travia_bench_lienzos [seconds=20] [workers=2]

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "compositor/LienzoRender.h"
#include "platform/image/PoolTrabajadores.h"
#include "platform/image/Renderizador.h"
#include "testing/media_sources/FuentesPrueba.h"

namespace {

using namespace travia;
using pruebas::FuenteColorPrueba;
using pruebas::FuentePatronPrueba;

double cpuSegundos() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The one-minute load average, as /proc/loadavg says it.
std::string carga() {
  std::ifstream f("/proc/loadavg");
  std::string uno;
  f >> uno;
  return uno.empty() ? "?" : uno;
}

std::shared_ptr<EscenaRender> escenaReferencia(double W, double H) {
  auto s = std::make_shared<EscenaRender>("referencia", Tamano{W, H});
  s->colorFondo = plataforma::ColorRGBA{0.1f, 0.1f, 0.2f, 1};
  s->agregar(std::make_shared<FuentePatronPrueba>(Tamano{W, H}));
  auto escalada = s->agregar(std::make_shared<FuentePatronPrueba>(Tamano{1280, 720}, 4));
  escalada->escala = {0.6, 0.6};
  escalada->posicion = {W * 0.1, H * 0.1};
  auto velo = s->agregar(std::make_shared<FuenteColorPrueba>(plataforma::ColorRGBA{1, 1, 1, 0.5f}, Tamano{400, 300}));
  velo->posicion = {W * 0.5, H * 0.6};
  auto interior = std::make_shared<EscenaRender>("interior", Tamano{640, 360});
  interior->colorFondo = plataforma::ColorRGBA{0, 0.4f, 0, 1};
  auto marca = interior->agregar(std::make_shared<FuentePatronPrueba>(Tamano{320, 180}, 2));
  marca->posicion = {160, 90};
  auto anidada = s->agregar(interior);
  anidada->escala = {0.5, 0.5};
  anidada->posicion = {W - 340, 20};
  return s;
}

struct Medida {
  double sumaPromedios = 0;
  int muestras = 0;
  double maximo = 0;
  std::atomic<long> bgra{0}, nv12{0};
};

}  // namespace

int main(int argc, char** argv) {
  const int segundos = argc > 1 ? std::atoi(argv[1]) : 20;
  const int trabajadores = argc > 2 ? std::atoi(argv[2]) : 2;
  plataforma::PoolTrabajadores pool(trabajadores);
  auto motor = std::make_shared<MotorGraficoComposicion>(&pool);
  Compositor compositor(motor, FormatoVideo::horizontal, FormatoVideo::vertical);
  Medida medidas[2];
  for (int i = 0; i < 2; ++i) {
    auto& lienzo = i == 0 ? compositor.horizontal : compositor.vertical;
    const auto f = lienzo->formato();
    lienzo->cambiarEscena(escenaReferencia(static_cast<double>(f.ancho), static_cast<double>(f.alto)));
    auto& m = medidas[i];
    lienzo->suscribir(FormatoPixelComposicion::nv12, false, [&m](auto, double) { ++m.nv12; });
    lienzo->suscribir(FormatoPixelComposicion::bgra, false, [&m](auto, double) { ++m.bgra; });
  }

  int flotantes[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    auto& lienzo = i == 0 ? compositor.horizontal : compositor.vertical;
    const auto f = lienzo->formato();
    flotantes[i] = plataforma::capasPorFlotantes(lienzo->imagenPrograma(0), static_cast<int>(f.ancho),
                                                 static_cast<int>(f.alto));
  }

  const std::string cargaAntes = carga();
  const double cpu0 = cpuSegundos();
  const auto t0 = std::chrono::steady_clock::now();
  compositor.iniciar();
  // The canvas keeps the last 60 frame times (2 s at 30 fps): reading it
  // every 2 s covers every frame once.
  for (int s = 2; s <= segundos; s += 2) {
    std::this_thread::sleep_until(t0 + std::chrono::seconds(s));
    for (int i = 0; i < 2; ++i) {
      const auto e = (i == 0 ? compositor.horizontal : compositor.vertical)->estadisticas();
      medidas[i].sumaPromedios += e.tiempoRenderPromedioMs;
      medidas[i].muestras += 1;
      medidas[i].maximo = std::max(medidas[i].maximo, e.tiempoRenderMaximoMs);
    }
  }
  compositor.detener();
  const double cpu = cpuSegundos() - cpu0;
  const double pared = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  std::printf("canvases for %.1f s, render pool of %d workers + the render thread\n", pared, trabajadores);
  for (int i = 0; i < 2; ++i) {
    const auto& lienzo = i == 0 ? compositor.horizontal : compositor.vertical;
    const auto e = lienzo->estadisticas();
    const auto f = lienzo->formato();
    std::printf("%-10s %lldx%lld@%lld  render avg %.2f ms  max %.2f ms  (frame period %.1f ms)  frames %lld  "
                "skipped %lld  no-buffer %lld  delivered bgra %ld nv12 %ld  float layers %d\n",
                i == 0 ? "horizontal" : "vertical", static_cast<long long>(f.ancho), static_cast<long long>(f.alto),
                static_cast<long long>(f.fps), medidas[i].sumaPromedios / std::max(1, medidas[i].muestras),
                medidas[i].maximo, 1000.0 / static_cast<double>(f.fps),
                static_cast<long long>(e.cuadrosRenderizados), static_cast<long long>(e.cuadrosSaltados),
                static_cast<long long>(e.cuadrosSinBuffer), medidas[i].bgra.load(), medidas[i].nv12.load(),
                flotantes[i]);
  }
  std::printf("CPU: %.2f s over %.1f s = %.2f CPU-seconds per second of output (both canvases; goal <= 0.35)  "
              "load average %s before, %s after\n",
              cpu, pared, cpu / pared, cargaAntes.c_str(), carga().c_str());
  return 0;
}

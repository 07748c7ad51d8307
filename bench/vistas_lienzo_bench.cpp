// The canvas views' cost on the main thread beside the compositor's: the
// main window in studio mode with both canvases at their full formats
// (1920×1080 and 1080×1920 at 30 fps), so four views paint live frames.
// Prints the main thread's CPU share of one core, the rest of the process's
// (the canvases' rendering and everything else that runs off the main
// thread, an upper bound of compositing) and their ratio (goal: the views
// below 25 % of compositing). Runs under the offscreen platform.
//
//   travia_bench_vistas_lienzo [segundos]
#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "engine/MotorTravia.h"
#include "testing/ui/EntornoUI.h"
#include "ui/main/VentanaPrincipal.h"

namespace {

double cpu(clockid_t reloj) {
  timespec t{};
  clock_gettime(reloj, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace travia;
  const double segundos = argc > 1 ? std::atof(argv[1]) : 5.0;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  pruebas::aplicacionQt();
  Coleccion c;
  DefinicionFuente color{.tipo = "fuente_color", .nombre = "Fondo"};
  DefinicionEscena h{.nombre = "Escena", .lienzo = Orientacion::horizontal};
  h.elementos.push_back({.fuente = color.id});
  DefinicionEscena v{.nombre = "Escena vertical", .lienzo = Orientacion::vertical};
  v.elementos.push_back({.fuente = color.id});
  c.fuentes = {color};
  c.escenas = {h, v};
  pruebas::EntornoUI e(
      [](Perfil& p) {
        p.video.horizontal = FormatoVideo::horizontal;
        p.video.vertical = FormatoVideo::vertical;
        p.video.verticalActivo = true;
        p.general.mostrarVertical = true;
        p.general.modoEstudio = true;
      },
      c);
  e.mostrar();
  // Let the canvases start and the first frames arrive before measuring.
  pruebas::EntornoUI::esperar([] { return false; }, std::chrono::seconds(2));
  const double principal0 = cpu(CLOCK_THREAD_CPUTIME_ID);
  const double proceso0 = cpu(CLOCK_PROCESS_CPUTIME_ID);
  const auto t0 = std::chrono::steady_clock::now();
  pruebas::EntornoUI::esperar([] { return false; },
                              std::chrono::milliseconds(static_cast<long long>(segundos * 1000)));
  const double pared = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double principal = cpu(CLOCK_THREAD_CPUTIME_ID) - principal0;
  const double resto = cpu(CLOCK_PROCESS_CPUTIME_ID) - proceso0 - principal;
  const auto eh = e.motor().compositor().horizontal->estadisticas();
  std::printf("cuatro vistas en modo estudio, %.1f s: hilo principal %.1f %% de un núcleo; resto del proceso %.1f %%; "
              "relación %.2f (objetivo < 0.25); lienzo horizontal %.1f fps, %.1f ms por cuadro\n",
              pared, 100.0 * principal / pared, 100.0 * resto / pared, resto > 0 ? principal / resto : 0.0,
              eh.fpsReales, eh.tiempoRenderPromedioMs);
  return 0;
}

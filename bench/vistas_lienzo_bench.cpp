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

#include "engine/MotorTravia.h"
#include "platform/clock/RelojHost.h"
#include "testing/ui/EntornoUI.h"
#include "ui/main/shell/VentanaPrincipal.h"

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
  using plataforma::cpuHiloNs, plataforma::cpuProcesoNs, plataforma::segundosDesdeNs;
  auto hilo = [] { return segundosDesdeNs(static_cast<std::int64_t>(cpuHiloNs())); };
  auto proceso = [] { return segundosDesdeNs(static_cast<std::int64_t>(cpuProcesoNs())); };
  const double principal0 = hilo();
  const double proceso0 = proceso();
  const auto t0 = std::chrono::steady_clock::now();
  pruebas::EntornoUI::esperar([] { return false; },
                              std::chrono::milliseconds(static_cast<long long>(segundos * 1000)));
  const double pared = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double principal = hilo() - principal0;
  const double resto = proceso() - proceso0 - principal;
  const auto eh = e.motor().compositor().horizontal->estadisticas();
  std::printf("cuatro vistas en modo estudio, %.1f s: hilo principal %.1f %% de un núcleo; resto del proceso %.1f %%; "
              "relación %.2f (objetivo < 0.25); lienzo horizontal %.1f fps, %.1f ms por cuadro\n",
              pared, 100.0 * principal / pared, 100.0 * resto / pared, resto > 0 ? principal / resto : 0.0,
              eh.fpsReales, eh.tiempoRenderPromedioMs);
  return 0;
}

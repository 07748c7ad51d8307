// CPU cost of a 1920x1080 animated page shown through the web-page source at
// 30 snapshots per second, against the same page rendered by the web engine
// alone at the same rate with no snapshot taken, in one run; the difference
// is what our snapshot path adds (the copy out of the engine's picture, the
// pooled buffer, the hand-over to the image engine). CPU is the time of this
// process and of every process the engine started, per second of wall clock.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "platform/queues/ColaPrincipal.h"
#include "platform/web/MotorWeb.h"
#include "platform/web/PaginaWeb.h"
#include "sources/CatalogoFuentes.h"
#include "sources/content/FuenteNavegador.h"
#include "testing/RecursosPrueba.h"
#include "testing/web/EntornoWebPrueba.h"

namespace {

using namespace travia;
using namespace std::chrono_literals;

// A full-frame page that redraws every animation frame: a moving gradient
// box, a spinning square and a line of changing text over a clear background.
constexpr char kPagina[] = R"html(<!doctype html><html><head><style>
body { margin: 0; background: transparent; overflow: hidden; font: 64px sans-serif; color: white; }
#caja { position: absolute; top: 200px; width: 600px; height: 300px;
        background: linear-gradient(90deg, rgba(255,0,0,0.8), rgba(0,0,255,0.5)); border-radius: 40px; }
#giro { position: absolute; left: 1400px; top: 600px; width: 200px; height: 200px; background: #10e010; }
#texto { position: absolute; left: 100px; top: 900px; }
</style></head><body><div id="caja"></div><div id="giro"></div><div id="texto"></div>
<script>
let n = 0;
function paso() {
  n++;
  document.getElementById('caja').style.left = (n * 7 % 1320) + 'px';
  document.getElementById('giro').style.transform = 'rotate(' + (n * 3) + 'deg)';
  document.getElementById('texto').textContent = 'Marcador ' + n;
  requestAnimationFrame(paso);
}
requestAnimationFrame(paso);
</script></body></html>)html";

// CPU seconds used so far by this process and every process below it.
double cpuArbol() {
  std::ifstream stat("/proc/self/stat");
  std::string linea;
  std::getline(stat, linea);
  std::istringstream campos(linea.substr(linea.rfind(')') + 1));
  std::string c[13];
  for (auto& x : c) campos >> x;
  double total = (std::stod(c[11]) + std::stod(c[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  for (const auto& p : pruebas::procesosDescendientes()) total += p.cpuSegundos;
  return total;
}

void bombear(std::chrono::milliseconds tiempo) { pruebas::bombearQtHasta([] { return false; }, tiempo); }

struct Medida {
  double cpuPorSegundo = 0;
  double imagenesPorSegundo = 0;
};

template <class Contar>
Medida medir(std::chrono::seconds duracion, Contar&& contar) {
  bombear(3s);  // the page loads and settles
  const double cpu0 = cpuArbol();
  const auto n0 = contar();
  const auto t0 = std::chrono::steady_clock::now();
  bombear(duracion);
  const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return {(cpuArbol() - cpu0) / segundos, static_cast<double>(contar() - n0) / segundos};
}

Medida medirMotor(const std::filesystem::path& archivo, std::chrono::seconds duracion) {
  auto pagina = plataforma::PaginaWeb::crear({.ancho = 1920, .alto = 1080, .scriptAlFinal = {}});
  if (!pagina) return {};
  (*pagina)->cargarArchivo(archivo);
  std::uint64_t dibujos = 0;
  auto reloj = plataforma::ColaPrincipal::repetirCada(1.0 / 30, [&] {
    (*pagina)->dibujar();
    ++dibujos;
  });
  return medir(duracion, [&] { return dibujos; });
}

Medida medirFuente(const std::filesystem::path& archivo, std::chrono::seconds duracion, double& fpsMedido) {
  auto f = std::dynamic_pointer_cast<FuenteNavegador>(
      CatalogoFuentes::crearFuente("navegador", {{"archivo_local", ValorAjuste::booleano(true)},
                                                 {"archivo", ValorAjuste::texto(archivo.string())},
                                                 {"ancho", ValorAjuste::numero(1920)},
                                                 {"alto", ValorAjuste::numero(1080)}}));
  if (!f) return {};
  auto m = medir(duracion, [&] { return f->capturas(); });
  fpsMedido = f->fpsMedido();
  return m;
}

double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

// Usage: travia_bench_navegador [seconds per measurement, default 6] [rounds, default 5]
int main(int argc, char** argv) {
  const auto duracion = std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 6);
  const int rondas = std::max(argc > 2 ? std::atoi(argv[2]) : 5, 1);
  pruebas::prepararWebPrueba();
  if (!pruebas::asegurarAplicacionWeb()) {
    fmt::print(stderr, "the web engine cannot run here\n");
    return 1;
  }
  pruebas::CarpetaTemporal carpeta("travia-bench-navegador");
  const auto archivo = carpeta.ruta() / "pagina.html";
  std::ofstream(archivo) << kPagina;

  // Both run on the main queue's timers, as the source does, on Qt's loop.
  auto cola = pruebas::ColaPrincipalQtPrueba::instalar();
  // Interleaved rounds, so a change in the machine's load falls on both alike.
  std::vector<double> motor, fuente, diferencia, imagenesMotor, imagenesFuente;
  double fpsMedido = 0;
  for (int r = 0; r < rondas; ++r) {
    const auto m = medirMotor(archivo, duracion);
    const auto f = medirFuente(archivo, duracion, fpsMedido);
    motor.push_back(m.cpuPorSegundo);
    fuente.push_back(f.cpuPorSegundo);
    diferencia.push_back(f.cpuPorSegundo - m.cpuPorSegundo);
    imagenesMotor.push_back(m.imagenesPorSegundo);
    imagenesFuente.push_back(f.imagenesPorSegundo);
  }
  cola->retirar();

  const auto [dMin, dMax] = std::minmax_element(diferencia.begin(), diferencia.end());
  fmt::print("page 1920x1080, {} rounds of {} s, medians\n", rondas, duracion.count());
  fmt::print("web engine alone:   {:.3f} CPU s/s at {:.1f} frames/s\n", mediana(motor), mediana(imagenesMotor));
  fmt::print("through the source: {:.3f} CPU s/s at {:.1f} snapshots/s (fpsMedido of the last round {:.1f})\n",
             mediana(fuente), mediana(imagenesFuente), fpsMedido);
  fmt::print("snapshot path: {:.3f} CPU s/s (rounds {:.3f} to {:.3f}) = {:.1f} % of the engine's own cost\n",
             mediana(diferencia), *dMin, *dMax, 100.0 * mediana(diferencia) / mediana(motor));
  return 0;
}

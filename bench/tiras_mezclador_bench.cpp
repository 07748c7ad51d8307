// The mixer dock's cost on the main thread: 16 strips on screen, their meters
// repainting at 30 Hz from channels a feeder thread meters every 10 ms as the
// mixer does. Prints the main thread's CPU time as a share of one core (goal
// below 3 %). Runs under the offscreen platform, so painting goes into the
// window's memory like any raster backing store.
//
//   travia_bench_tiras_mezclador [segundos]
#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "audio/CanalAudioMezcla.h"
#include "platform/clock/RelojHost.h"
#include "testing/ui/EntornoUI.h"
#include "ui/main/docks/CanalVista.h"

int main(int argc, char** argv) {
  using namespace travia;
  const double segundos = argc > 1 ? std::atof(argv[1]) : 5.0;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  pruebas::aplicacionQt();

  std::vector<std::shared_ptr<CanalAudioMezcla>> canales;
  QWidget panel;
  auto* lista = new QVBoxLayout(&panel);
  for (int i = 0; i < 16; ++i) {
    auto c = std::make_shared<CanalAudioMezcla>("c" + std::to_string(i), "Canal " + std::to_string(i),
                                                std::weak_ptr<FuenteMedios>{}, false);
    canales.push_back(c);
    // No engine: nothing here moves a slider, which is the only thing a strip asks the engine for.
    lista->addWidget(new CanalVista(nullptr, c));
  }
  panel.resize(420, 16 * 60);
  panel.show();

  std::atomic<bool> seguir{true};
  std::jthread alimentador([&] {
    std::mt19937 azar(7);
    std::normal_distribution<float> ruido(0.0F, 0.2F);
    std::vector<float> l(480), r(480);
    double t = 0.0;
    auto siguiente = std::chrono::steady_clock::now();
    while (seguir.load()) {
      for (auto& c : canales) {
        for (std::size_t k = 0; k < l.size(); ++k) {
          l[k] = ruido(azar);
          r[k] = ruido(azar);
        }
        c->medidor().actualizar(l.data(), r.data(), 480, t);
      }
      t += 0.01;
      siguiente += std::chrono::milliseconds(10);
      std::this_thread::sleep_until(siguiente);
    }
  });

  // Let the first layout and paint pass go by before measuring.
  QTimer::singleShot(500, [] { QApplication::exit(0); });
  QApplication::exec();
  auto cpuHilo = [] { return plataforma::segundosDesdeNs(static_cast<std::int64_t>(plataforma::cpuHiloNs())); };
  const double cpu0 = cpuHilo();
  const auto t0 = std::chrono::steady_clock::now();
  QTimer::singleShot(static_cast<int>(segundos * 1000), [] { QApplication::exit(0); });
  QApplication::exec();
  const double cpu = cpuHilo() - cpu0;
  const double pared = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  seguir = false;
  std::printf("16 tiras a 30 Hz durante %.1f s: hilo principal %.3f s de CPU = %.2f %% de un núcleo (objetivo < 3 %%)\n",
              pared, cpu, 100.0 * cpu / pared);
  return 0;
}

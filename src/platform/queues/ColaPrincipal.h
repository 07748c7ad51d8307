#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/queues/Tarea.h"
#include "platform/queues/TemporizadorRepetido.h"

namespace travia::plataforma {

namespace detalle {
class NucleoAsio;
class HiloCola;
}  // namespace detalle

// What drives the main queue. The Qt application installs one that posts to
// its event loop; tests and headless runs use BucleAsioPrincipal.
// Thread: every member from any thread.
class BackendColaPrincipal {
 public:
  virtual ~BackendColaPrincipal() = default;
  // Posts the task; false when the backend no longer runs tasks.
  virtual bool async(Tarea tarea) = 0;
  // Runs the task after `esperaNs` nanoseconds.
  virtual bool despuesDe(std::uint64_t esperaNs, Tarea tarea) = 0;
  // True when the caller runs on the main queue.
  virtual bool estaEnCola() const = 0;
};

// The main queue: where the engine's state and the interface live. Tasks run one
// at a time in posting order on whatever thread the installed backend drives.
// Until a backend is installed, the first use starts a BucleAsioPrincipal on its
// own thread ("principal"), so headless code never posts into the void.
// Deferred work holds its target weakly, as with ColaSerie.
// Thread: every member from any thread.
class ColaPrincipal {
 public:
  // Replaces the backend and returns the previous one (null when none was
  // started); the caller stops the old one if it owns a thread.
  static std::shared_ptr<BackendColaPrincipal> instalar(std::shared_ptr<BackendColaPrincipal> backend);

  static bool async(Tarea tarea);
  // Runs the task on the main queue and waits for it; inline when already on
  // it. Blocks for as long as nobody drives the main loop. False when the
  // backend refused or dropped the task.
  static bool sync(Tarea tarea);
  static bool despuesDe(double segundos, Tarea tarea);
  // Repeating timer on the main queue; same rules as ColaSerie::repetirCada.
  [[nodiscard]] static TemporizadorRepetido repetirCada(double periodo, Tarea tarea, double primeraEspera = 0.0);
  static bool estaEnCola();
  static Enviador enviador();
};

// An asio main loop. A test either pumps it on its own thread
// (procesarPendientes, procesarHasta) or starts it on a thread of its own
// (iniciarHilo). Stop rule as ColaSerie's: tasks accepted before detener() run,
// timers are cancelled, new work is refused.
// Thread: async/despuesDe/estaEnCola/detener any thread; the pumping calls on
// one thread at a time.
class BucleAsioPrincipal final : public BackendColaPrincipal {
 public:
  BucleAsioPrincipal();
  ~BucleAsioPrincipal() override;  // detener()

  bool async(Tarea tarea) override;
  bool despuesDe(std::uint64_t esperaNs, Tarea tarea) override;
  bool estaEnCola() const override;

  // Runs every task that is ready now; returns how many ran.
  std::size_t procesarPendientes();
  // Runs tasks as they come until `condicion` holds (checked before and after
  // each task) or `limite` passes; returns whether the condition held.
  bool procesarHasta(const std::function<bool()>& condicion, std::chrono::nanoseconds limite);

  // Drives the loop on a thread of its own named "principal".
  void iniciarHilo();
  // See the stop rule; waits like ColaSerie::detener when a thread drives it.
  bool detener(std::chrono::nanoseconds limite = std::chrono::seconds(5));

 private:
  std::shared_ptr<detalle::NucleoAsio> nucleo_;
  std::unique_ptr<detalle::HiloCola> hilo_;
};

}  // namespace travia::plataforma

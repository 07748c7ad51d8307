/*
 * Drives an asio loop as a task queue with delayed and repeating timers, and owns the thread that
 * runs it. Work enters through publicar(), publicarEn() or repetir(), which check the stop flag
 * under the same mutex detener() uses to set it, so a task is either queued ahead of the stop or
 * refused. Handlers run inside ejecutar() or the procesar calls, which mark the thread so that
 * estaDentro() can tell a call from within the loop. HiloCola stops the loop first and then waits
 * for its thread.
 */
#include "platform/queues/NucleoAsio.h"

#include <asio/post.hpp>
#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>

#include "platform/clock/Hilo.h"
#include "platform/clock/RelojHost.h"

namespace travia::plataforma::detalle {
namespace {

thread_local const NucleoAsio* tlActual = nullptr;

// Marks the loop the thread is in, restoring the outer one when a handler pumps
// another loop (a test pumping the main loop from inside a queue task).
class MarcaActual {
 public:
  explicit MarcaActual(const NucleoAsio* nucleo) : previo_(tlActual) { tlActual = nucleo; }
  ~MarcaActual() { tlActual = previo_; }
  MarcaActual(const MarcaActual&) = delete;
  MarcaActual& operator=(const MarcaActual&) = delete;

 private:
  const NucleoAsio* previo_;
};

// Reads `ns` as time since the steady clock's epoch. Capping at half the signed range keeps a huge
// value such as UINT64_MAX from turning negative in the cast, and leaves headroom for arithmetic
// on the deadline.
std::chrono::steady_clock::time_point puntoDesdeNs(std::uint64_t ns) {
  const auto limitado = std::min<std::uint64_t>(ns, std::numeric_limits<std::int64_t>::max() / 2);
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(static_cast<std::int64_t>(limitado)));
}

}  // namespace

// Repeating timer on an asio loop. Its pending wait holds it only weakly, so
// dropping the handle frees it even when the loop is no longer driven.
class TemporizadorAsio final : public EstadoTemporizador, public std::enable_shared_from_this<TemporizadorAsio> {
 public:
  TemporizadorAsio(std::shared_ptr<NucleoAsio> nucleo, std::uint64_t periodoNs, Tarea tarea)
      : nucleo_(std::move(nucleo)),
        reloj_(std::make_shared<asio::steady_timer>(nucleo_->contexto_)),
        periodoNs_(periodoNs),
        tarea_(std::move(tarea)) {}

  // Called once, under the loop's mutex, before anyone else sees the timer.
  void armar(std::uint64_t instanteNs) {
    siguienteNs_ = instanteNs;
    nucleo_->registrar(reloj_);
    esperar();
  }

  void cancelar() override {
    // Clearing the flag is what stops further runs, since alVencer() checks it; cancelling the
    // asio timer merely ends the pending wait sooner. A second call finds the flag clear and
    // returns.
    if (!activo_.exchange(false)) return;
    if (nucleo_->estaDentro()) {
      reloj_->cancel();
      return;
    }
    // The asio timer is not safe to touch from two threads; cancel it on its loop.
    asio::post(nucleo_->contexto_, [debil = weak_from_this()] {
      if (auto yo = debil.lock()) yo->reloj_->cancel();
    });
  }

  bool activo() const override { return activo_.load() && !nucleo_->detenido(); }

 private:
  void esperar() {
    reloj_->expires_at(puntoDesdeNs(siguienteNs_));
    reloj_->async_wait([debil = weak_from_this()](const asio::error_code& error) {
      if (auto yo = debil.lock()) yo->alVencer(error);
    });
  }

  void alVencer(const asio::error_code& error) {
    if (error || !activo()) return;
    nucleo_->ejecutarTarea(tarea_);
    // Checked again because the task itself may have cancelled the timer or stopped the loop.
    if (!activo()) return;
    siguienteNs_ += periodoNs_;
    const std::uint64_t ahora = ahoraNs();
    // Skips missed ticks while staying on the grid; `periodoNs_` must not be zero here. With
    // period 10, a tick due at 100 that ends at 137 gives 110 first, then adds (27 / 10 + 1) * 10
    // = 30, so the next is 140. A deadline equal to now also moves on by one period.
    if (siguienteNs_ <= ahora) siguienteNs_ += ((ahora - siguienteNs_) / periodoNs_ + 1) * periodoNs_;
    esperar();
  }

  std::shared_ptr<NucleoAsio> nucleo_;
  std::shared_ptr<asio::steady_timer> reloj_;
  std::uint64_t periodoNs_;
  std::uint64_t siguienteNs_ = 0;
  Tarea tarea_;
  std::atomic<bool> activo_{true};
};

NucleoAsio::NucleoAsio(std::string etiqueta)
    : etiqueta_(std::move(etiqueta)), guardia_(asio::make_work_guard(contexto_)) {}

bool NucleoAsio::publicar(Tarea tarea) {
  std::lock_guard bloqueo(mutex_);
  if (detenido_.load()) return false;
  asio::post(contexto_, [this, tarea = std::move(tarea)]() mutable { ejecutarTarea(tarea); });
  return true;
}

bool NucleoAsio::publicarEn(std::uint64_t instanteNs, Tarea tarea) {
  std::lock_guard bloqueo(mutex_);
  if (detenido_.load()) return false;
  auto reloj = std::make_shared<asio::steady_timer>(contexto_, puntoDesdeNs(instanteNs));
  registrar(reloj);
  // The handler owns `reloj`, as the registry keeps just a weak reference and destroying the timer
  // would cancel the wait. The stop is tested too because cancel() cannot recall a wait that has
  // already expired and been queued.
  reloj->async_wait([this, reloj, tarea = std::move(tarea)](const asio::error_code& error) mutable {
    if (!error && !detenido()) ejecutarTarea(tarea);
  });
  return true;
}

TemporizadorRepetido NucleoAsio::repetir(std::uint64_t periodoNs, std::uint64_t primeraNs, Tarea tarea) {
  std::lock_guard bloqueo(mutex_);
  if (detenido_.load()) return {};
  auto temporizador = std::make_shared<TemporizadorAsio>(shared_from_this(), periodoNs, std::move(tarea));
  temporizador->armar(ahoraNs() + primeraNs);
  return TemporizadorRepetido(std::move(temporizador));
}

// Under mutex_.
void NucleoAsio::registrar(const std::shared_ptr<asio::steady_timer>& temporizador) {
  // Pruning on each addition keeps finished timers from piling up in a long-lived loop.
  std::erase_if(temporizadores_, [](const auto& debil) { return debil.expired(); });
  temporizadores_.push_back(temporizador);
}

bool NucleoAsio::estaDentro() const { return tlActual == this; }

const NucleoAsio* NucleoAsio::actual() { return tlActual; }

void NucleoAsio::ejecutar() {
  MarcaActual marca(this);
  contexto_.run();
}

std::size_t NucleoAsio::procesarPendientes() {
  MarcaActual marca(this);
  return contexto_.poll();
}

std::size_t NucleoAsio::procesarUnoHasta(std::uint64_t instanteNs) {
  MarcaActual marca(this);
  return contexto_.run_one_until(puntoDesdeNs(instanteNs));
}

void NucleoAsio::detener() {
  {
    std::lock_guard bloqueo(mutex_);
    if (detenido_.exchange(true)) return;
  }
  // Posted after every task accepted so far, so those run first; the timers are
  // cancelled so the loop need not wait for their deadlines to run dry.
  asio::post(contexto_, [this] {
    std::vector<std::weak_ptr<asio::steady_timer>> temporizadores;
    {
      std::lock_guard bloqueo(mutex_);
      // Nothing can be registered after this swap, because the stop flag was set under the same
      // mutex.
      temporizadores.swap(temporizadores_);
    }
    for (const auto& debil : temporizadores) {
      if (auto reloj = debil.lock()) reloj->cancel();
    }
  });
  // Without the guard, run() returns once the queued handlers and cancelled waits are done.
  guardia_.reset();
}

void NucleoAsio::ejecutarProtegida(Tarea& tarea, const std::string& etiqueta) {
  // Calling an empty std::move_only_function is undefined behaviour, not an exception the handlers
  // below could catch.
  if (!tarea) return;
  try {
    tarea();
  } catch (const std::exception& error) {
    fmt::print(stderr, "[{}] una tarea terminó con una excepción: {}\n", etiqueta, error.what());
  } catch (...) {
    fmt::print(stderr, "[{}] una tarea terminó con una excepción desconocida\n", etiqueta);
  }
}

bool NucleoAsio::ejecutarYEsperar(bool dentro, const std::function<bool(Tarea)>& publicar, Tarea& tarea,
                                  const std::string& etiqueta) {
  // Waiting from inside the loop would deadlock, since the thread that must run the task would be
  // the one blocked.
  if (dentro) {
    ejecutarProtegida(tarea, etiqueta);
    return true;
  }
  std::promise<void> hecho;
  auto futuro = hecho.get_future();
  // Capturing by reference holds because this call blocks until the task has run or been dropped.
  // A dropped task destroys the promise, so get() throws future_error and the result is false.
  const bool aceptada = publicar([&tarea, &etiqueta, hecho = std::move(hecho)]() mutable {
    ejecutarProtegida(tarea, etiqueta);
    hecho.set_value();
  });
  if (!aceptada) return false;
  try {
    futuro.get();
    return true;
  } catch (const std::future_error&) {
    return false;
  }
}

void HiloCola::iniciar(const std::shared_ptr<NucleoAsio>& nucleo) {
  std::lock_guard bloqueo(mutex_);
  std::promise<void> fin;
  fin_ = fin.get_future();
  hilo_ = std::thread([nucleo, fin = std::move(fin)]() mutable {
    nombrarHiloActual(nucleo->etiqueta());
    // The promise is fulfilled after the loop returns because std::thread has no timed join;
    // detener() waits on the future instead.
    nucleo->ejecutar();
    fin.set_value();
  });
}

bool HiloCola::detener(NucleoAsio& nucleo, std::chrono::nanoseconds limite) {
  nucleo.detener();
  std::lock_guard bloqueo(mutex_);
  // Already joined, detached or never started: repeats the stored result, which begins as true.
  if (!hilo_.joinable()) return resultado_;
  if (hilo_.get_id() == std::this_thread::get_id()) {
    hilo_.detach();
    return resultado_ = true;
  }
  if (fin_.wait_for(limite) == std::future_status::ready) {
    // The promise is already set, so this join waits just for the thread's last steps.
    hilo_.join();
    return resultado_ = true;
  }
  fmt::print(stderr, "[{}] la cola no terminó a tiempo; su hilo sigue sin esperarlo\n", nucleo.etiqueta());
  hilo_.detach();
  return resultado_ = false;
}

}  // namespace travia::plataforma::detalle

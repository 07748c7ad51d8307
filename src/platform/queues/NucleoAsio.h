#pragma once

// Internal to the queues: the asio loop shared by ColaSerie and the asio main
// queue. Included only by .cpp files of this folder so asio stays out of the
// headers every layer sees.

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/queues/Tarea.h"
#include "platform/queues/TemporizadorRepetido.h"

namespace travia::plataforma::detalle {

// Stop rule: once detener() is called, new tasks and timers are refused; tasks
// posted before it still run in order; timers (one-shot and repeating) are
// cancelled and their tasks never run again. The loop then runs dry and
// ejecutar() returns.
// Thread: everything any thread; ejecutar/procesar* on the thread that drives it.
class NucleoAsio : public std::enable_shared_from_this<NucleoAsio> {
 public:
  explicit NucleoAsio(std::string etiqueta);

  const std::string& etiqueta() const { return etiqueta_; }

  bool publicar(Tarea tarea);
  bool publicarEn(std::uint64_t instanteNs, Tarea tarea);
  TemporizadorRepetido repetir(std::uint64_t periodoNs, std::uint64_t primeraNs, Tarea tarea);

  // True while the calling thread runs a handler of this loop.
  bool estaDentro() const;
  // The loop the calling thread runs a handler of, or null.
  static const NucleoAsio* actual();

  // Runs until stopped and drained.
  void ejecutar();
  // Runs what is ready now.
  std::size_t procesarPendientes();
  // Runs at most one handler, waiting for one until the host time `instanteNs`.
  std::size_t procesarUnoHasta(std::uint64_t instanteNs);

  void detener();
  bool detenido() const { return detenido_.load(std::memory_order_acquire); }

  // Runs a task, keeping an exception from crossing into asio or the backend:
  // it is reported on standard error under the queue's label.
  void ejecutarTarea(Tarea& tarea) const { ejecutarProtegida(tarea, etiqueta_); }
  static void ejecutarProtegida(Tarea& tarea, const std::string& etiqueta);

  // The body of every sync(): inline when `dentro`, else posts through
  // `publicar` and waits. False when the task was refused, or dropped unrun
  // (its loop destroyed with it still queued).
  static bool ejecutarYEsperar(bool dentro, const std::function<bool(Tarea)>& publicar, Tarea& tarea,
                               const std::string& etiqueta);

 private:
  friend class TemporizadorAsio;
  void registrar(const std::shared_ptr<asio::steady_timer>& temporizador);

  std::string etiqueta_;
  asio::io_context contexto_;
  asio::executor_work_guard<asio::io_context::executor_type> guardia_;
  std::mutex mutex_;  // orders publicar() against detener()
  std::atomic<bool> detenido_{false};
  std::vector<std::weak_ptr<asio::steady_timer>> temporizadores_;  // under mutex_
};

// The named thread that drives a NucleoAsio. The thread holds the loop through
// a shared_ptr, so a thread that outlives its owner (a stop that timed out, or
// one issued from the thread itself) never touches freed memory.
class HiloCola {
 public:
  void iniciar(const std::shared_ptr<NucleoAsio>& nucleo);
  // Stops the loop (see the stop rule) and waits up to `limite` for the thread
  // to run dry. From the thread itself it cannot wait: it returns true at once
  // and the thread ends after the current task and those posted before the stop.
  // On time-out the thread is let go (detached) and false is returned.
  bool detener(NucleoAsio& nucleo, std::chrono::nanoseconds limite);

 private:
  std::mutex mutex_;
  std::thread hilo_;
  std::future<void> fin_;
  bool resultado_ = true;
};

}  // namespace travia::plataforma::detalle

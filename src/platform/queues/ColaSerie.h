#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/queues/Tarea.h"
#include "platform/queues/TemporizadorRepetido.h"

namespace travia::plataforma {

namespace detalle {
class NucleoAsio;
class HiloCola;
}  // namespace detalle

// A serial queue: one named thread (see nombreCortoHilo) that runs its tasks
// one at a time in the order they were posted, with timers on the same thread.
//
// Deferred work must not outlive what it acts on. A task that touches an object
// captures it weakly and checks it first:
//   cola_.despuesDe(0.8, [debil = weak_from_this()] {
//     if (auto yo = debil.lock()) yo->guardar();
//   });
// Capturing `this` or a shared_ptr instead either dangles or keeps the object
// alive only for the timer's sake.
//
// Stop rule (detener() or the destructor): new tasks and timers are refused
// from then on (async, despuesDe and sync return false; repetirCada gives an
// inactive handle), also when asked from the queue's own tasks; tasks accepted
// before the stop still run in order; timers, one-shot and repeating, are
// cancelled and their tasks do not run. The stop waits for that at most
// `limite` (see detener).
//
// A task that throws is reported on standard error and the queue goes on.
// Thread: every member from any thread.
class ColaSerie {
 public:
  explicit ColaSerie(std::string etiqueta);
  ~ColaSerie();  // detener() with the default limit
  ColaSerie(const ColaSerie&) = delete;
  ColaSerie& operator=(const ColaSerie&) = delete;

  const std::string& etiqueta() const;

  // Posts the task; false (and the task dropped) once stopped.
  bool async(Tarea tarea) const;

  // Runs the task on the queue and returns when it has run. Called from the
  // queue's own thread it runs the task inline at once (where a naive wait
  // would deadlock). A cycle through other queues still deadlocks: never sync
  // from queue A to B while B may sync to A. Returns false without running the
  // task when the queue has stopped.
  bool sync(Tarea tarea) const;

  // Runs the task on the queue after `segundos` (a past or negative delay runs
  // it as soon as possible). Not cancellable; hold the target weakly.
  bool despuesDe(double segundos, Tarea tarea) const;

  // Repeating timer on this queue: first run after `primeraEspera` seconds, then
  // every `periodo` seconds (at least 100 microseconds). See TemporizadorRepetido.
  [[nodiscard]] TemporizadorRepetido repetirCada(double periodo, Tarea tarea, double primeraEspera = 0.0) const;

  // True when the caller runs on this queue's thread (inside one of its tasks).
  bool estaEnCola() const;

  // A function that posts to this queue and may be kept past the queue's life
  // (it then drops the task).
  Enviador enviador() const;

  // Orderly stop; see the stop rule above. Waits up to `limite` for the tasks
  // accepted before the stop to finish and the thread to end, and returns true
  // when it did. From the queue's own thread it cannot wait for itself: it
  // returns true at once and the thread ends after the current task and the
  // ones accepted before the stop. On time-out (a task that hangs) the thread is
  // let go, still owning what it needs, and false is returned. Stopping twice
  // returns the first result.
  bool detener(std::chrono::nanoseconds limite = std::chrono::seconds(5));

 private:
  std::shared_ptr<detalle::NucleoAsio> nucleo_;
  std::unique_ptr<detalle::HiloCola> hilo_;
};

}  // namespace travia::plataforma

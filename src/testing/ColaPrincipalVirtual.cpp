/*
 * Stands in for the main queue with a clock that moves only when the test advances it. Posted
 * tasks go into one map ordered by deadline, and ejecutarUna takes the earliest one that is due;
 * running pending work and advancing the clock both go through it. The lock guards the clock and
 * the map but is released while a task runs.
 */
#include "testing/ColaPrincipalVirtual.h"

#include <chrono>

namespace travia::pruebas {

std::shared_ptr<ColaPrincipalVirtual> ColaPrincipalVirtual::instalar() {
  std::shared_ptr<ColaPrincipalVirtual> cola(new ColaPrincipalVirtual());
  cola->anterior_ = plataforma::ColaPrincipal::instalar(cola);
  return cola;
}

ColaPrincipalVirtual::~ColaPrincipalVirtual() = default;

void ColaPrincipalVirtual::retirar() {
  if (retirada_) return;
  retirada_ = true;
  plataforma::ColaPrincipal::instalar(anterior_);
}

bool ColaPrincipalVirtual::async(plataforma::Tarea tarea) { return despuesDe(0, std::move(tarea)); }

bool ColaPrincipalVirtual::despuesDe(std::uint64_t esperaNs, plataforma::Tarea tarea) {
  std::lock_guard guardia(cerrojo_);
  // The sequence number breaks ties, so tasks with the same deadline run in posting order.
  tareas_.emplace(std::pair{ahoraNs_ + esperaNs, secuencia_++}, std::move(tarea));
  return true;
}

bool ColaPrincipalVirtual::estaEnCola() const {
  std::lock_guard guardia(cerrojo_);
  return hiloEjecutando_ == std::this_thread::get_id();
}

double ColaPrincipalVirtual::ahora() const {
  std::lock_guard guardia(cerrojo_);
  return static_cast<double>(ahoraNs_) / 1e9;
}

bool ColaPrincipalVirtual::ejecutarUna(std::uint64_t hasta) {
  plataforma::Tarea tarea;
  {
    std::lock_guard guardia(cerrojo_);
    auto it = tareas_.begin();
    if (it == tareas_.end() || it->first.first > hasta) return false;
    if (it->first.first > ahoraNs_) ahoraNs_ = it->first.first;
    tarea = std::move(it->second);
    tareas_.erase(it);
    hiloEjecutando_ = std::this_thread::get_id();
  }
  // Runs unlocked because the task may post more work or ask the time, and the mutex is not
  // recursive.
  tarea();
  std::lock_guard guardia(cerrojo_);
  hiloEjecutando_ = {};
  return true;
}

std::size_t ColaPrincipalVirtual::ejecutarPendientes() {
  std::size_t n = 0;
  while (true) {
    std::uint64_t hasta = 0;
    {
      std::lock_guard guardia(cerrojo_);
      hasta = ahoraNs_;
    }
    if (!ejecutarUna(hasta)) return n;
    ++n;
  }
}

void ColaPrincipalVirtual::avanzar(double segundos) {
  std::uint64_t hasta = 0;
  {
    std::lock_guard guardia(cerrojo_);
    // Adding 0.5 rounds to the nearest nanosecond instead of cutting off the fraction.
    hasta = ahoraNs_ + static_cast<std::uint64_t>(segundos * 1e9 + 0.5);
  }
  while (ejecutarUna(hasta)) {
  }
  std::lock_guard guardia(cerrojo_);
  // With tasks at 1 s and 3 s, advancing 2 s from zero runs the first and leaves the clock at 2 s,
  // not at 1 s.
  ahoraNs_ = hasta;
}

bool ColaPrincipalVirtual::esperarHasta(const std::function<bool()>& condicion, double limiteReal) {
  const auto fin = std::chrono::steady_clock::now() + std::chrono::duration<double>(limiteReal);
  while (true) {
    ejecutarPendientes();
    if (condicion()) return true;
    if (std::chrono::steady_clock::now() >= fin) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace travia::pruebas

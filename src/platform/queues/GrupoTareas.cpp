/*
 * Counts open work under one mutex and fires the stored notices when the count returns to zero.
 * entrar() raises the count and salir() lowers it. The salir() that reaches zero wakes the threads
 * blocked in esperar() and sends what notificar() had stored.
 */
#include "platform/queues/GrupoTareas.h"

#include <fmt/core.h>

#include "platform/queues/ColaPrincipal.h"
#include "platform/queues/ColaSerie.h"

namespace travia::plataforma {

void GrupoTareas::entrar() {
  std::lock_guard bloqueo(mutex_);
  ++cuenta_;
}

void GrupoTareas::salir() {
  std::vector<std::pair<Enviador, Tarea>> avisos;
  {
    std::lock_guard bloqueo(mutex_);
    if (cuenta_ == 0) {
      fmt::print(stderr, "[GrupoTareas] salir() sin entrar(): ignorado\n");
      return;
    }
    if (--cuenta_ > 0) return;
    // Taken under the lock, so each notice leaves with one zero crossing and the list is empty for
    // the next round.
    avisos.swap(avisos_);
  }
  vacio_.notify_all();
  // Posted outside the lock: an Enviador may run the task inline.
  for (auto& [enviar, tarea] : avisos) enviar(std::move(tarea));
}

bool GrupoTareas::esperar(std::chrono::nanoseconds limite) {
  std::unique_lock bloqueo(mutex_);
  return vacio_.wait_for(bloqueo, limite, [this] { return cuenta_ == 0; });
}

void GrupoTareas::notificar(Enviador enviar, Tarea tarea) {
  {
    // Testing the count and storing the notice share one lock; otherwise the last salir() could
    // slip between them and leave the notice stranded.
    std::lock_guard bloqueo(mutex_);
    if (cuenta_ > 0) {
      avisos_.emplace_back(std::move(enviar), std::move(tarea));
      return;
    }
  }
  enviar(std::move(tarea));
}

void GrupoTareas::notificar(const ColaSerie& cola, Tarea tarea) { notificar(cola.enviador(), std::move(tarea)); }

void GrupoTareas::notificarEnPrincipal(Tarea tarea) { notificar(ColaPrincipal::enviador(), std::move(tarea)); }

std::size_t GrupoTareas::pendientes() const {
  std::lock_guard bloqueo(mutex_);
  return cuenta_;
}

}  // namespace travia::plataforma

#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/queues/Tarea.h"

namespace travia::plataforma {

class ColaSerie;

// Counts work in flight so someone can wait for all of it or be told when it is
// done (e.g. one stop per RTMP client, then one notice on the main queue).
// Completions that call salir() usually run later on other threads: they hold
// the group through a shared_ptr (std::make_shared<GrupoTareas>()).
// Thread: any thread.
class GrupoTareas {
 public:
  void entrar();
  // One salir() per entrar(). A salir() without a matching entrar() is a bug of
  // the caller: it is reported on standard error and otherwise ignored, so the
  // count never wraps around and wakes nobody by mistake.
  void salir();

  // Waits until the count is zero; false when `limite` passed first.
  bool esperar(std::chrono::nanoseconds limite);

  // Posts `tarea` through `enviar` once the count is zero: at once if it is zero
  // now, else when the last salir() comes. Each notice runs once; the group can
  // then be used again.
  void notificar(Enviador enviar, Tarea tarea);
  void notificar(const ColaSerie& cola, Tarea tarea);
  void notificarEnPrincipal(Tarea tarea);

  std::size_t pendientes() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable vacio_;
  std::size_t cuenta_ = 0;
  std::vector<std::pair<Enviador, Tarea>> avisos_;
};

}  // namespace travia::plataforma

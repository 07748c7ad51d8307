#pragma once

#include <atomic>
#include <functional>

#include "platform/image/PoolTrabajadores.h"

namespace travia::plataforma::nodos {

// Work a node does over its whole extent once, on the first tile that needs
// it; the tiles that arrive meanwhile help with that work through the pool
// rather than block, as they hold the pool's threads. They help with this
// preparation's own jobs only (spread through repartir), whose tasks wait at
// most for the preparations of the node's inputs: the waits follow the
// recipe downwards and never close a circle.
// Thread: any thread.
class PreparacionUnica {
 public:
  template <class F>
  void asegurar(F&& preparar) {
    int esperado = kSinHacer;
    if (estado_.compare_exchange_strong(esperado, kEnCurso, std::memory_order_acq_rel)) {
      preparar();
      estado_.store(kListo, std::memory_order_release);
      PoolTrabajadores::compartido().despertar();
      return;
    }
    if (esperado == kListo) return;
    PoolTrabajadores::compartido().ayudarHasta([this] { return estado_.load(std::memory_order_acquire) == kListo; },
                                               this);
  }

  // tarea(0) … tarea(n − 1) on the pool's threads (within the thread limit
  // of the render that asked), as part of this preparation.
  void repartir(int n, const std::function<void(int)>& tarea) {
    PoolTrabajadores::compartido().paraCada(n, 0, tarea, this);
  }

 private:
  static constexpr int kSinHacer = 0, kEnCurso = 1, kListo = 2;
  std::atomic<int> estado_{kSinHacer};
};

}  // namespace travia::plataforma::nodos

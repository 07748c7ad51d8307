/*
 * Gathers audio blocks from a callback into a list guarded by a mutex and wakes waiting tests
 * through a condition variable. Readers get a copy of the list, so later arrivals do not change
 * what they hold.
 */
#include "testing/audio/SumideroBloquesPrueba.h"

namespace travia::pruebas {

SumideroBloquesPrueba::SumideroBloquesPrueba(std::function<double()> reloj) : reloj_(std::move(reloj)) {}

std::function<void(const BloqueAudio&)> SumideroBloquesPrueba::manejador() {
  return [this](const BloqueAudio& bloque) {
    // Read before taking the lock, so the stamp excludes any wait for it.
    const double llegada = reloj_ ? reloj_() : 0.0;
    {
      std::lock_guard guardia(mutex_);
      recibidos_.push_back({bloque, llegada});
    }
    cambio_.notify_all();
  };
}

bool SumideroBloquesPrueba::esperar(std::size_t n, std::chrono::milliseconds limite) {
  std::unique_lock guardia(mutex_);
  // The predicate is tested before sleeping, so blocks that arrived earlier count.
  return cambio_.wait_for(guardia, limite, [&] { return recibidos_.size() >= n; });
}

std::vector<SumideroBloquesPrueba::Recibido> SumideroBloquesPrueba::recibidos() const {
  std::lock_guard guardia(mutex_);
  return recibidos_;
}

std::size_t SumideroBloquesPrueba::cuenta() const {
  std::lock_guard guardia(mutex_);
  return recibidos_.size();
}

}  // namespace travia::pruebas

/*
 * Passes frames through a single slot under one lock: a deposit fills it and asks for a wake-up,
 * and taking the frame lets the next deposit ask again.
 */
#include "ui/main/canvas/BuzonCuadros.h"

#include <mutex>
#include <utility>

namespace travia {

void BuzonCuadros::depositar(std::shared_ptr<plataforma::BufferPixeles> cuadro,
                             const std::function<void()>& despertar) {
  // The replaced frame goes back to its pool outside the lock.
  std::shared_ptr<plataforma::BufferPixeles> anterior;
  std::scoped_lock c(cerrojo_);
  if (cerrado_) return;
  anterior = std::exchange(pendiente_, std::move(cuadro));
  // Three deposits before one tomar cause one wake-up, and the third frame is taken.
  if (despertado_) return;
  despertado_ = true;
  despertar();
}

std::shared_ptr<plataforma::BufferPixeles> BuzonCuadros::tomar() {
  std::scoped_lock c(cerrojo_);
  despertado_ = false;
  return std::exchange(pendiente_, nullptr);
}

void BuzonCuadros::cerrar() {
  // Declared before the lock, so the frame is released after unlocking.
  std::shared_ptr<plataforma::BufferPixeles> anterior;
  std::scoped_lock c(cerrojo_);
  cerrado_ = true;
  anterior = std::exchange(pendiente_, nullptr);
}

bool BuzonCuadros::hayPendiente() const {
  std::scoped_lock c(cerrojo_);
  return pendiente_ != nullptr;
}

}  // namespace travia

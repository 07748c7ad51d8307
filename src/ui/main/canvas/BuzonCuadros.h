#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/video/BufferPixeles.h"

namespace travia {

// The hand-over of a canvas's frames to a view on the main thread, holding
// the newest frame only: a frame arriving while another waits replaces it, so
// a slow main thread never piles frames up (at most one waiting, plus the one
// on screen). Once closed it takes nothing more, which is what lets its owner
// go away while a render thread still has a frame in hand.
// Thread: depositar on render threads; tomar and cerrar on the main thread.
class BuzonCuadros {
 public:
  // Keeps the frame; when no wake-up is already due, calls `despertar` (under
  // the lock, so before cerrar returns) to have tomar called later.
  void depositar(std::shared_ptr<plataforma::BufferPixeles> cuadro, const std::function<void()>& despertar);
  // The waiting frame, if any; the next deposit wakes again.
  std::shared_ptr<plataforma::BufferPixeles> tomar();
  void cerrar();
  bool hayPendiente() const;

 private:
  mutable std::mutex cerrojo_;
  std::shared_ptr<plataforma::BufferPixeles> pendiente_;
  bool despertado_ = false;
  bool cerrado_ = false;
};

}  // namespace travia

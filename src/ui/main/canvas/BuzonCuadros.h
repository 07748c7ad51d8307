#pragma once

#include <functional>
#include <memory>

#include "platform/clock/MutexHerencia.h"
#include "platform/video/BufferPixeles.h"

namespace travia {

// The hand-over of a canvas's frames to a view on the main thread, holding
// the newest frame only: a frame arriving while another waits replaces it, so
// a slow main thread never piles frames up (at most one waiting, plus the one
// on screen). Once closed it takes nothing more, which is what lets its owner
// go away while a render thread still has a frame in hand. Its lock lends the
// main thread a waiting render thread's priority, so a busy machine never
// leaves a real-time thread behind a main thread set aside while holding it.
// Thread: depositar on render threads; tomar and cerrar on the main thread.
class BuzonCuadros {
 public:
  // Keeps the frame; when no wake-up is already due, calls `despertar` (under
  // the lock, so before cerrar returns) to have tomar called later. It must
  // not wait for the main thread: a render thread runs it.
  void depositar(std::shared_ptr<plataforma::BufferPixeles> cuadro, const std::function<void()>& despertar);
  // The waiting frame, if any; the next deposit wakes again.
  std::shared_ptr<plataforma::BufferPixeles> tomar();
  void cerrar();
  bool hayPendiente() const;

 private:
  mutable plataforma::MutexHerencia cerrojo_;
  std::shared_ptr<plataforma::BufferPixeles> pendiente_;
  bool despertado_ = false;
  bool cerrado_ = false;
};

}  // namespace travia

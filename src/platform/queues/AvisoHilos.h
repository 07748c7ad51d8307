#pragma once

namespace travia::plataforma {

// A wake-up that any thread gives a thread waiting on a descriptor (an event
// loop's socket watch, poll). Giving it takes no user-space lock and never
// blocks, so a real-time thread gives it even while the woken thread, of
// ordinary priority, has been set aside in the middle of its own work (which
// posting into that thread's event queue would make it wait for). Wake-ups
// given before the waiter consumes them count as one.
// Thread: avisar from any thread; descriptor and consumir on the waiting thread.
class AvisoHilos {
 public:
  AvisoHilos();
  ~AvisoHilos();
  AvisoHilos(const AvisoHilos&) = delete;
  AvisoHilos& operator=(const AvisoHilos&) = delete;

  // Makes the descriptor readable until consumed.
  void avisar();
  // Readable while a wake-up waits; -1 when the system had no descriptor to give.
  int descriptor() const { return fd_; }
  // Takes every waiting wake-up, leaving the descriptor quiet; never blocks.
  void consumir();

 private:
  int fd_ = -1;
};

}  // namespace travia::plataforma

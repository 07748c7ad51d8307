#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace travia::pruebas {

// Whether this process's threads may take real-time priority, as the program's render threads ask for it:
// tried on a thread of its own, which ends with it.
bool tiempoRealPosible();

// A span in which a watcher saw its core held back: from the wake it was due
// to the wake it got, on CLOCK_MONOTONIC (the clock every process shares).
struct Retencion {
  int nucleo = 0;
  std::uint64_t desdeNs = 0;
  std::uint64_t hastaNs = 0;
  std::chrono::microseconds duracion() const;
};

// Watches whether the machine itself holds a core back: one thread per core
// this process may use, pinned to it at a real-time priority one above the
// program's own threads (plataforma::kPrioridadTiempoReal), wakes every
// millisecond and notes each time it woke more than `umbral` late. No thread of
// the program under test, however long it runs, can keep it waiting: only what
// outranks every process does — a virtual machine's core taken away by its
// host, the kernel holding the core with interrupts off. So what it notes can
// excuse a late frame, and the program's own slow work never can.
// Without the right to real-time priority it watches nothing.
// Thread: built, read and destroyed on one thread; its watchers are its own.
class VigiaNucleos {
 public:
  explicit VigiaNucleos(std::chrono::milliseconds umbral);
  ~VigiaNucleos();
  VigiaNucleos(const VigiaNucleos&) = delete;
  VigiaNucleos& operator=(const VigiaNucleos&) = delete;

  // Whether every core had a watcher at real-time priority.
  bool vigilando() const { return vigilando_; }
  // Every wake-up that came more than the threshold late, on any core, in the order noted.
  std::vector<Retencion> retenciones() const;

 private:
  std::chrono::milliseconds umbral_;
  std::atomic<bool> parar_{false};
  std::atomic<int> listos_{0};
  std::atomic<int> fallidos_{0};
  bool vigilando_ = false;
  mutable std::mutex cerrojo_;
  std::vector<Retencion> retenciones_;
  std::vector<std::thread> hilos_;
};

}  // namespace travia::pruebas

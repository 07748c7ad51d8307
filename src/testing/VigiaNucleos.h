#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace travia::pruebas {

// Whether this process's threads may take real-time priority, as the program's render threads ask for it:
// tried on a thread of its own, which ends with it.
bool tiempoRealPosible();

// Watches whether the machine itself holds a core back: one thread per core
// this process may use, pinned to it at the lowest real-time priority, wakes
// every millisecond and notes each time it woke more than `umbral` late. At
// that priority only what the program under test cannot prevent delays it: a
// virtual machine's core taken away by its host, or the kernel holding the
// core with interrupts off. The program's real-time threads, which outrank
// it, run their short work first, well within the threshold.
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
  // How late each wake-up that passed the threshold came, on any core.
  std::vector<std::chrono::microseconds> retenciones() const;

 private:
  std::chrono::milliseconds umbral_;
  std::atomic<bool> parar_{false};
  std::atomic<int> listos_{0};
  std::atomic<int> fallidos_{0};
  bool vigilando_ = false;
  mutable std::mutex cerrojo_;
  std::vector<std::chrono::microseconds> retenciones_;
  std::vector<std::thread> hilos_;
};

}  // namespace travia::pruebas

/*
 * Starts one pinned real-time thread per allowed core; each sleeps to an absolute deadline,
 * measures how late it woke and adds late wakes to a list shared under cerrojo_. The constructor
 * waits until each watcher has reported success or failure, so vigilando_ is settled before a
 * caller can read it. The destructor raises the stop flag and joins them.
 */
#include "testing/VigiaNucleos.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include "platform/clock/Hilo.h"

namespace travia::pruebas {

namespace {
std::int64_t ahoraNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
}  // namespace

std::chrono::microseconds Retencion::duracion() const {
  return std::chrono::microseconds(static_cast<std::int64_t>(hastaNs - desdeNs) / 1000);
}

bool tiempoRealPosible() {
  bool posible = false;
  // The priority is raised on a throwaway thread, so the caller keeps its own; join makes posible
  // readable.
  std::thread([&] { posible = plataforma::intentarTiempoReal(); }).join();
  return posible;
}

VigiaNucleos::VigiaNucleos(std::chrono::milliseconds umbral) : umbral_(umbral) {
  cpu_set_t propios;
  CPU_ZERO(&propios);
  // With the core list unknown, no watcher starts and vigilando_ stays false.
  if (sched_getaffinity(0, sizeof(propios), &propios) != 0) return;
  std::vector<int> nucleos;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &propios)) nucleos.push_back(c);
  }
  for (int nucleo : nucleos) {
    hilos_.emplace_back([this, nucleo] {
      cpu_set_t uno;
      CPU_ZERO(&uno);
      CPU_SET(nucleo, &uno);
      if (pthread_setaffinity_np(pthread_self(), sizeof(uno), &uno) != 0 ||
          !plataforma::intentarTiempoReal(plataforma::kPrioridadTiempoReal + 1)) {
        // Counted before listos_: the constructor reads fallidos_ as soon as listos_ is complete.
        ++fallidos_;
        ++listos_;
        return;
      }
      ++listos_;
      const std::int64_t periodo = 1'000'000;
      const std::int64_t limite = std::chrono::nanoseconds(umbral_).count();
      std::int64_t siguiente = ahoraNs() + periodo;
      while (!parar_.load(std::memory_order_relaxed)) {
        const timespec hasta{static_cast<time_t>(siguiente / 1'000'000'000), static_cast<long>(siguiente % 1'000'000'000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &hasta, nullptr);
        const std::int64_t ahora = ahoraNs();
        if (ahora - siguiente > limite) {
          std::scoped_lock c(cerrojo_);
          retenciones_.push_back({nucleo, static_cast<std::uint64_t>(siguiente), static_cast<std::uint64_t>(ahora)});
        }
        // Counted from the actual wake, so one long hold is noted once. Due at 10 ms and woken at
        // 15 ms, the next deadline is 16 ms.
        siguiente = ahora + periodo;
      }
    });
  }
  while (listos_.load() < static_cast<int>(hilos_.size())) std::this_thread::yield();
  vigilando_ = !hilos_.empty() && fallidos_.load() == 0;
}

VigiaNucleos::~VigiaNucleos() {
  parar_ = true;
  for (auto& h : hilos_) h.join();
}

std::vector<Retencion> VigiaNucleos::retenciones() const {
  std::scoped_lock c(cerrojo_);
  return retenciones_;
}

}  // namespace travia::pruebas

#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>

namespace travia::plataforma {

// A recursive mutex that lends its holder the priority of the highest thread
// waiting for it (priority inheritance). A real-time thread that shares a
// lock with threads of normal priority otherwise waits, whenever the machine
// is busy, for a holder the scheduler has set aside in favour of everything
// else. Meets the standard Lockable requirements.
// Thread: any thread.
class MutexRecursivoHerencia {
 public:
  MutexRecursivoHerencia();
  ~MutexRecursivoHerencia();
  MutexRecursivoHerencia(const MutexRecursivoHerencia&) = delete;
  MutexRecursivoHerencia& operator=(const MutexRecursivoHerencia&) = delete;

  void lock();
  bool try_lock();
  void unlock();

 private:
  // The system's mutex, kept here so its header stays inside the platform.
  alignas(8) std::byte mutex_[64];
};

// The same for a lock that is never re-entered, with CondicionHerencia to
// wait on it: a real-time thread that shares a queue with the threads
// feeding it takes this instead of std::mutex.
// Thread: any thread.
class MutexHerencia {
 public:
  MutexHerencia();
  ~MutexHerencia();
  MutexHerencia(const MutexHerencia&) = delete;
  MutexHerencia& operator=(const MutexHerencia&) = delete;

  void lock();
  bool try_lock();
  void unlock();

 private:
  friend class CondicionHerencia;
  alignas(8) std::byte mutex_[64];
};

// A condition variable for MutexHerencia, timed on the steady clock. The
// waiter takes the mutex back through the system's inheriting path, so a
// real-time thread waiting for it still lends its priority.
// Thread: any thread.
class CondicionHerencia {
 public:
  CondicionHerencia();
  ~CondicionHerencia();
  CondicionHerencia(const CondicionHerencia&) = delete;
  CondicionHerencia& operator=(const CondicionHerencia&) = delete;

  void notify_one();
  void notify_all();
  void wait(std::unique_lock<MutexHerencia>& cerrojo);
  // False when the instant passed without a notification (or a spurious wake-up).
  bool wait_until(std::unique_lock<MutexHerencia>& cerrojo, std::chrono::steady_clock::time_point instante);

  template <typename Predicado>
  void wait(std::unique_lock<MutexHerencia>& cerrojo, Predicado listo) {
    while (!listo()) wait(cerrojo);
  }
  template <typename Rep, typename Period>
  void wait_for(std::unique_lock<MutexHerencia>& cerrojo, std::chrono::duration<Rep, Period> espera) {
    wait_until(cerrojo, std::chrono::steady_clock::now() +
                            std::chrono::duration_cast<std::chrono::steady_clock::duration>(espera));
  }
  template <typename Predicado>
  bool wait_until(std::unique_lock<MutexHerencia>& cerrojo, std::chrono::steady_clock::time_point instante,
                  Predicado listo) {
    while (!listo()) {
      if (!wait_until(cerrojo, instante)) return listo();
    }
    return true;
  }
  template <typename Rep, typename Period, typename Predicado>
  bool wait_for(std::unique_lock<MutexHerencia>& cerrojo, std::chrono::duration<Rep, Period> espera,
                Predicado listo) {
    return wait_until(
        cerrojo,
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(espera),
        std::move(listo));
  }

 private:
  alignas(8) std::byte condicion_[64];
};

}  // namespace travia::plataforma

#pragma once

#include <cstddef>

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

}  // namespace travia::plataforma

/*
 * Wraps pthread mutexes and a condition variable so that a thread holding a lock inherits the
 * priority of those waiting for it. The objects live in the byte arrays of their classes:
 * constructors build them in place, destructors destroy them, and the calls between reach them
 * through nativo and nativa. Both mutex classes share one set-up and differ in their type.
 * Failures while locking or waiting abort the process, as the caller could not go on without the
 * lock.
 */
#include "platform/clock/MutexHerencia.h"

#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <new>

namespace travia::plataforma {

namespace {
// launder yields a pointer to the object built in the bytes, so this is valid only after the
// constructor has placed one there.
pthread_mutex_t* nativo(std::byte* almacen) { return std::launder(reinterpret_cast<pthread_mutex_t*>(almacen)); }
pthread_cond_t* nativa(std::byte* almacen) { return std::launder(reinterpret_cast<pthread_cond_t*>(almacen)); }

void iniciarHeredando(std::byte* almacen, int tipo) {
  // The header fixes the storage at 64 bytes aligned to 8; a platform with a larger mutex fails to
  // build here instead of overrunning it.
  static_assert(sizeof(pthread_mutex_t) <= 64 && alignof(pthread_mutex_t) <= 8);
  pthread_mutex_t* m = new (almacen) pthread_mutex_t;
  pthread_mutexattr_t atributos;
  pthread_mutexattr_init(&atributos);
  pthread_mutexattr_settype(&atributos, tipo);
  // Where the system refuses inheritance the mutex is an ordinary one.
  if (pthread_mutexattr_setprotocol(&atributos, PTHREAD_PRIO_INHERIT) != 0 ||
      pthread_mutex_init(m, &atributos) != 0) {
    // The attributes keep the type set above, so a recursive mutex stays recursive in the
    // fallback.
    pthread_mutexattr_setprotocol(&atributos, PTHREAD_PRIO_NONE);
    pthread_mutex_init(m, &atributos);
  }
  pthread_mutexattr_destroy(&atributos);
}

void tomar(pthread_mutex_t* m) {
  // Only a broken invariant (a corrupted or destroyed mutex, a deadlock the
  // kernel detects) fails here; going on unlocked would corrupt what it guards.
  if (pthread_mutex_lock(m) != 0) std::abort();
}
}  // namespace

MutexRecursivoHerencia::MutexRecursivoHerencia() { iniciarHeredando(mutex_, PTHREAD_MUTEX_RECURSIVE); }

MutexRecursivoHerencia::~MutexRecursivoHerencia() { pthread_mutex_destroy(nativo(mutex_)); }

void MutexRecursivoHerencia::lock() { tomar(nativo(mutex_)); }

// The holder succeeds again here and adds a level, which needs its own unlock. A mutex held by
// another thread gives false at once.
bool MutexRecursivoHerencia::try_lock() { return pthread_mutex_trylock(nativo(mutex_)) == 0; }

void MutexRecursivoHerencia::unlock() { pthread_mutex_unlock(nativo(mutex_)); }

// The normal type keeps no count of holds: a thread that locks it twice waits for itself forever.
MutexHerencia::MutexHerencia() { iniciarHeredando(mutex_, PTHREAD_MUTEX_NORMAL); }

MutexHerencia::~MutexHerencia() { pthread_mutex_destroy(nativo(mutex_)); }

void MutexHerencia::lock() { tomar(nativo(mutex_)); }

bool MutexHerencia::try_lock() { return pthread_mutex_trylock(nativo(mutex_)) == 0; }

void MutexHerencia::unlock() { pthread_mutex_unlock(nativo(mutex_)); }

CondicionHerencia::CondicionHerencia() {
  static_assert(sizeof(pthread_cond_t) <= sizeof(condicion_) && alignof(pthread_cond_t) <= 8);
  pthread_cond_t* c = new (condicion_) pthread_cond_t;
  pthread_condattr_t atributos;
  pthread_condattr_init(&atributos);
  // The steady clock is the monotonic one.
  pthread_condattr_setclock(&atributos, CLOCK_MONOTONIC);
  pthread_cond_init(c, &atributos);
  pthread_condattr_destroy(&atributos);
}

CondicionHerencia::~CondicionHerencia() { pthread_cond_destroy(nativa(condicion_)); }

void CondicionHerencia::notify_one() { pthread_cond_signal(nativa(condicion_)); }

void CondicionHerencia::notify_all() { pthread_cond_broadcast(nativa(condicion_)); }

// The caller must hold the lock through cerrojo. It is released during the sleep and held again on
// return, and the return may be spurious, so the condition has to be checked again.
void CondicionHerencia::wait(std::unique_lock<MutexHerencia>& cerrojo) {
  if (pthread_cond_wait(nativa(condicion_), nativo(cerrojo.mutex()->mutex_)) != 0) std::abort();
}

bool CondicionHerencia::wait_until(std::unique_lock<MutexHerencia>& cerrojo,
                                   std::chrono::steady_clock::time_point instante) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(instante.time_since_epoch()).count();
  timespec hasta{};
  // timespec wants whole seconds and a remainder: 2'500'000'000 ns becomes 2 s and 500'000'000 ns.
  hasta.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  hasta.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  if (hasta.tv_sec < 0) hasta = {};
  const int r = pthread_cond_timedwait(nativa(condicion_), nativo(cerrojo.mutex()->mutex_), &hasta);
  if (r != 0 && r != ETIMEDOUT) std::abort();
  // The mutex is held again on a timeout as well as on a wake-up, so the caller may read the
  // guarded state either way.
  return r == 0;
}

}  // namespace travia::plataforma

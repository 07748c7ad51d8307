#include "platform/clock/MutexHerencia.h"

#include <pthread.h>

#include <cstdlib>
#include <new>

namespace travia::plataforma {

namespace {
pthread_mutex_t* nativo(std::byte* almacen) { return std::launder(reinterpret_cast<pthread_mutex_t*>(almacen)); }
}  // namespace

MutexRecursivoHerencia::MutexRecursivoHerencia() {
  static_assert(sizeof(pthread_mutex_t) <= sizeof(mutex_) && alignof(pthread_mutex_t) <= 8);
  pthread_mutex_t* m = new (mutex_) pthread_mutex_t;
  pthread_mutexattr_t atributos;
  pthread_mutexattr_init(&atributos);
  pthread_mutexattr_settype(&atributos, PTHREAD_MUTEX_RECURSIVE);
  // Where the system refuses inheritance the mutex is an ordinary recursive one.
  if (pthread_mutexattr_setprotocol(&atributos, PTHREAD_PRIO_INHERIT) != 0 ||
      pthread_mutex_init(m, &atributos) != 0) {
    pthread_mutexattr_setprotocol(&atributos, PTHREAD_PRIO_NONE);
    pthread_mutex_init(m, &atributos);
  }
  pthread_mutexattr_destroy(&atributos);
}

MutexRecursivoHerencia::~MutexRecursivoHerencia() { pthread_mutex_destroy(nativo(mutex_)); }

void MutexRecursivoHerencia::lock() {
  // Only a broken invariant (a corrupted or destroyed mutex, a deadlock the
  // kernel detects) fails here; going on unlocked would corrupt what it guards.
  if (pthread_mutex_lock(nativo(mutex_)) != 0) std::abort();
}

bool MutexRecursivoHerencia::try_lock() { return pthread_mutex_trylock(nativo(mutex_)) == 0; }

void MutexRecursivoHerencia::unlock() { pthread_mutex_unlock(nativo(mutex_)); }

}  // namespace travia::plataforma

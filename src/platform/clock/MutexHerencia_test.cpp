#include "platform/clock/MutexHerencia.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace travia::plataforma {
namespace {

bool otroHiloLoToma(MutexRecursivoHerencia& m) {
  bool tomado = false;
  std::thread hilo([&] {
    tomado = m.try_lock();
    if (tomado) m.unlock();
  });
  hilo.join();
  return tomado;
}

// Composing a canvas takes the lock again for every scene it composes: the holder re-enters, every other
// thread waits until the last of its holds is released.
TEST(MutexRecursivoHerencia, ReentraYExcluyeHastaLaUltimaLiberacion) {
  MutexRecursivoHerencia m;
  {
    std::scoped_lock a(m);
    std::scoped_lock b(m);
    ASSERT_TRUE(m.try_lock());
    EXPECT_FALSE(otroHiloLoToma(m));
    m.unlock();
    EXPECT_FALSE(otroHiloLoToma(m));
  }
  EXPECT_TRUE(otroHiloLoToma(m));
}

}  // namespace
}  // namespace travia::plataforma

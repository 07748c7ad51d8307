#include "platform/clock/MutexHerencia.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/clock/Hilo.h"
#include "testing/VigiaNucleos.h"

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

// The priority the scheduler runs a thread of this process at now, as the kernel reports it: 20 for an
// ordinary thread at nice 0, below zero for a real-time one, whether its own or lent by a waiter.
int prioridadEfectiva(pid_t hilo) {
  std::ifstream stat("/proc/self/task/" + std::to_string(hilo) + "/stat");
  std::string linea;
  std::getline(stat, linea);
  // The name in parentheses may hold spaces; the fields after it are plain.
  std::istringstream campos(linea.substr(linea.rfind(')') + 2));
  std::string campo;
  for (int i = 3; i <= 18 && campos >> campo; ++i) {
  }
  return std::stoi(campo);
}

bool esperarPrioridadPrestada(pid_t hilo) {
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < limite) {
    if (prioridadEfectiva(hilo) < 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// A holder at ordinary priority runs at the real-time priority of a thread waiting for it, both when the
// waiter asks for the lock and when it takes the lock back after a wait on the condition: otherwise a busy
// machine sets the holder aside in the middle of its few instructions and the waiter with it.
TEST(MutexHerencia, ExcluyeYPrestaLaPrioridadDeQuienEsperaAQuienLoTiene) {
  if (!pruebas::tiempoRealPosible()) GTEST_SKIP() << "this process may not take real-time priority here";
  MutexHerencia m;
  CondicionHerencia c;
  bool aviso = false;
  std::atomic<pid_t> tidTitular{0};
  std::atomic<int> paso{0};

  // Case 1: the waiter asks for the lock the holder has.
  std::unique_lock titular(m);
  tidTitular = static_cast<pid_t>(syscall(SYS_gettid));
  EXPECT_EQ(prioridadEfectiva(tidTitular), 20);
  std::thread esperando([&] {
    ASSERT_TRUE(intentarTiempoReal());
    EXPECT_FALSE(m.try_lock());
    {
      std::unique_lock l(m);
      paso = 1;
      // Case 2: waits on the condition, then takes the lock back while the holder keeps it.
      c.wait(l, [&] { return aviso; });
      paso = 2;
    }
  });
  EXPECT_TRUE(esperarPrioridadPrestada(tidTitular)) << "the holder never ran at the waiter's priority";
  titular.unlock();
  while (paso.load() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(prioridadEfectiva(tidTitular), 20) << "the lent priority outlived the hold";

  titular.lock();
  aviso = true;
  c.notify_all();
  EXPECT_TRUE(esperarPrioridadPrestada(tidTitular)) << "the holder never ran at the priority of the woken waiter";
  EXPECT_EQ(paso.load(), 1);
  titular.unlock();
  esperando.join();
  EXPECT_EQ(paso.load(), 2);
}

TEST(CondicionHerencia, DespiertaConElAvisoYVenceAlPlazo) {
  MutexHerencia m;
  CondicionHerencia c;
  bool listo = false;
  std::unique_lock l(m);
  const auto antes = std::chrono::steady_clock::now();
  EXPECT_FALSE(c.wait_for(l, std::chrono::milliseconds(20), [&] { return listo; }));
  EXPECT_GE(std::chrono::steady_clock::now() - antes, std::chrono::milliseconds(20));
  EXPECT_TRUE(l.owns_lock());

  std::thread avisa([&] {
    std::scoped_lock a(m);
    listo = true;
    c.notify_one();
  });
  EXPECT_TRUE(c.wait_for(l, std::chrono::seconds(30), [&] { return listo; }));
  EXPECT_TRUE(l.owns_lock());
  l.unlock();
  avisa.join();
  // An instant already past returns at once, holding the lock.
  l.lock();
  EXPECT_FALSE(c.wait_until(l, std::chrono::steady_clock::time_point{}));
  EXPECT_TRUE(l.owns_lock());
}

}  // namespace
}  // namespace travia::plataforma

#include "platform/image/PoolTrabajadores.h"

#include <algorithm>
#include <atomic>
#include <pthread.h>

#include "platform/clock/Hilo.h"
#include "platform/image/Vector.h"

namespace travia::plataforma {

struct PoolTrabajadores::Trabajo {
  int n = 0;
  const std::function<void(int)>* tarea = nullptr;
  const void* grupo = nullptr;
  int maxHilos = 0;
  std::atomic<int> siguiente{0};
  int plazas = 0;      // further threads that may still join (under cerrojo_)
  std::atomic<int> activos{0};  // pool threads inside ejecutar; joins under cerrojo_, leaves under fin
  std::atomic<int> hechos{0};
  std::mutex fin;
  std::condition_variable terminado;
};

namespace {
// The thread limit of the call whose task this thread is running: work that
// task spreads in turn (a shared intermediate) keeps within it.
thread_local int limiteHeredado = 0;
}  // namespace

PoolTrabajadores::Limite::Limite(int hilos) : anterior_(limiteHeredado) { limiteHeredado = hilos; }
PoolTrabajadores::Limite::~Limite() { limiteHeredado = anterior_; }

PoolTrabajadores& PoolTrabajadores::compartido() {
  // Sized from the cores the process may use: on a narrowed machine more workers than cores only queue.
  static PoolTrabajadores pool(std::max(1, static_cast<int>(nucleosUtilizables()) - 1));
  return pool;
}

PoolTrabajadores::PoolTrabajadores(int trabajadores) {
  for (int i = 0; i < trabajadores; ++i) {
    hilos_.emplace_back([this] { bucle(); });
    pthread_setname_np(hilos_.back().native_handle(), "travia.render");
  }
}

PoolTrabajadores::~PoolTrabajadores() {
  {
    std::lock_guard lock(cerrojo_);
    parar_ = true;
  }
  hayTrabajo_.notify_all();
  for (auto& h : hilos_) h.join();
}

void PoolTrabajadores::ejecutar(Trabajo& t) {
  const Limite limite(t.maxHilos);
  for (;;) {
    const int i = t.siguiente.fetch_add(1, std::memory_order_relaxed);
    if (i >= t.n) return;
    (*t.tarea)(i);
    if (t.hechos.fetch_add(1, std::memory_order_acq_rel) + 1 == t.n) {
      std::lock_guard lock(t.fin);
      t.terminado.notify_all();
    }
  }
}

void PoolTrabajadores::bucle() {
  const simd::SinDenormales sinDenormales;  // for the whole life of a render worker
  // The canvases' render threads run at real-time priority and wait here for
  // their tiles: a worker left at normal priority and preempted by other work
  // in the middle of a tile holds a whole frame back past its deadline. Without
  // the right to it the workers stay as they are, and so do the render threads.
  (void)intentarTiempoReal();
  std::unique_lock lock(cerrojo_);
  for (;;) {
    hayTrabajo_.wait(lock, [&] { return parar_ || !cola_.empty(); });
    if (parar_) return;
    tomarUno(lock, cola_.begin());
  }
}

void PoolTrabajadores::ayudarHasta(const std::function<bool()>& listo, const void* grupo) {
  // The newest job of the group first: the one the waited-for work spread last.
  auto delGrupo = [&] {
    for (auto it = cola_.end(); it != cola_.begin();)
      if ((*--it)->grupo == grupo) return it;
    return cola_.end();
  };
  std::unique_lock lock(cerrojo_);
  for (;;) {
    hayTrabajo_.wait(lock, [&] { return listo() || delGrupo() != cola_.end(); });
    if (listo()) return;
    tomarUno(lock, delGrupo());
  }
}

void PoolTrabajadores::despertar() {
  std::lock_guard lock(cerrojo_);
  hayTrabajo_.notify_all();
}

// Joins the queued job at `it` and works on it; called and returns with
// `lock` held.
bool PoolTrabajadores::tomarUno(std::unique_lock<std::mutex>& lock, std::list<Trabajo*>::iterator it) {
  if (it == cola_.end()) return false;
  Trabajo* t = *it;
  if (--t->plazas <= 0) cola_.erase(it);
  ++t->activos;
  lock.unlock();
  ejecutar(*t);
  {
    // The caller waits for activos to reach zero before its stack frame
    // (and the job on it) goes away; after this block t is not touched.
    std::lock_guard fin(t->fin);
    if (--t->activos == 0) t->terminado.notify_all();
  }
  lock.lock();
  return true;
}

void PoolTrabajadores::paraCada(int n, int maxHilos, const std::function<void(int)>& tarea, const void* grupo) {
  if (n <= 0) return;
  if (maxHilos <= 0) maxHilos = limiteHeredado;
  int ayudantes = static_cast<int>(hilos_.size());
  if (maxHilos > 0) ayudantes = std::min(ayudantes, maxHilos - 1);
  ayudantes = std::min(ayudantes, n - 1);
  if (ayudantes <= 0) {
    const Limite limite(maxHilos);
    for (int i = 0; i < n; ++i) tarea(i);
    return;
  }
  Trabajo t;
  t.n = n;
  t.tarea = &tarea;
  t.plazas = ayudantes;
  t.grupo = grupo;
  t.maxHilos = maxHilos;
  {
    std::lock_guard lock(cerrojo_);
    cola_.push_back(&t);
  }
  // All: a thread waiting for another group would take a single wake-up
  // and go back to sleep.
  hayTrabajo_.notify_all();
  ejecutar(t);
  {
    std::unique_lock fin(t.fin);
    t.terminado.wait(fin, [&] { return t.hechos.load(std::memory_order_acquire) == n; });
  }
  // Withdraw unclaimed places; from here no helper can join, so wait only
  // for those still inside.
  {
    std::lock_guard lock(cerrojo_);
    if (t.plazas > 0) cola_.remove(&t);
    t.plazas = 0;
  }
  std::unique_lock fin(t.fin);
  t.terminado.wait(fin, [&] { return t.activos.load() == 0; });
}

}  // namespace travia::plataforma

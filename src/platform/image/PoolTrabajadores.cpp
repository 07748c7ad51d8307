#include "platform/image/PoolTrabajadores.h"

#include <algorithm>
#include <atomic>
#include <pthread.h>

#include "platform/image/Vector.h"

namespace travia::plataforma {

struct PoolTrabajadores::Trabajo {
  int n = 0;
  const std::function<void(int)>* tarea = nullptr;
  std::atomic<int> siguiente{0};
  int plazas = 0;      // further threads that may still join (under cerrojo_)
  std::atomic<int> activos{0};  // pool threads inside ejecutar; joins under cerrojo_, leaves under fin
  std::atomic<int> hechos{0};
  std::mutex fin;
  std::condition_variable terminado;
};

PoolTrabajadores& PoolTrabajadores::compartido() {
  static PoolTrabajadores pool(std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1));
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
  std::unique_lock lock(cerrojo_);
  for (;;) {
    hayTrabajo_.wait(lock, [&] { return parar_ || !cola_.empty(); });
    if (parar_) return;
    tomarUno(lock, false);
  }
}

void PoolTrabajadores::ayudarHasta(const std::function<bool()>& listo) {
  std::unique_lock lock(cerrojo_);
  for (;;) {
    hayTrabajo_.wait(lock, [&] { return listo() || !cola_.empty(); });
    if (listo()) return;
    tomarUno(lock, true);
  }
}

void PoolTrabajadores::despertar() {
  std::lock_guard lock(cerrojo_);
  hayTrabajo_.notify_all();
}

// Joins a queued job and works on it; called and returns with `lock` held.
bool PoolTrabajadores::tomarUno(std::unique_lock<std::mutex>& lock, bool masReciente) {
  {
    if (cola_.empty()) return false;
    // A helper waiting inside older work takes the newest job: the one it
    // waits for, rather than more of the work it is already inside.
    const auto it = masReciente ? std::prev(cola_.end()) : cola_.begin();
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
  }
  return true;
}

void PoolTrabajadores::paraCada(int n, int maxHilos, const std::function<void(int)>& tarea) {
  if (n <= 0) return;
  int ayudantes = static_cast<int>(hilos_.size());
  if (maxHilos > 0) ayudantes = std::min(ayudantes, maxHilos - 1);
  ayudantes = std::min(ayudantes, n - 1);
  if (ayudantes <= 0) {
    for (int i = 0; i < n; ++i) tarea(i);
    return;
  }
  Trabajo t;
  t.n = n;
  t.tarea = &tarea;
  t.plazas = ayudantes;
  {
    std::lock_guard lock(cerrojo_);
    cola_.push_back(&t);
  }
  for (int i = 0; i < ayudantes; ++i) hayTrabajo_.notify_one();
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

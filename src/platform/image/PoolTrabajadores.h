#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace travia::plataforma {

// Worker threads shared by everything that renders (both canvases, filters
// that render their own buffers, previews), so two canvases never start twice
// as many threads as there are cores. A caller takes part in its own work
// instead of sleeping, so a pool of N workers serves N + 1 threads of work.
// Thread: any thread; several callers may run work at once.
class PoolTrabajadores {
 public:
  // One worker per core beyond the caller's own.
  static PoolTrabajadores& compartido();

  explicit PoolTrabajadores(int trabajadores);
  ~PoolTrabajadores();
  PoolTrabajadores(const PoolTrabajadores&) = delete;
  PoolTrabajadores& operator=(const PoolTrabajadores&) = delete;

  // Threads that can work on one call: the workers plus the caller.
  int hilos() const { return static_cast<int>(hilos_.size()) + 1; }

  // While it lives, work this thread spreads with no limit of its own takes
  // at most `hilos` threads, the caller included (0: no limit). Work done
  // by one thread costs less CPU than the same work handed to others that
  // wake for it, so a caller with time to spare does it alone.
  // Thread: the thread that made it.
  class Limite {
   public:
    explicit Limite(int hilos);
    ~Limite();
    Limite(const Limite&) = delete;
    Limite& operator=(const Limite&) = delete;

   private:
    int anterior_;
  };

  // Runs tarea(0) … tarea(n − 1) on at most `maxHilos` threads (the caller
  // counts as one; 0 means all, or the limit of the call whose task is
  // calling) and returns when every one has finished.
  // `grupo` names the work a waiting thread may help with (see ayudarHasta).
  void paraCada(int n, int maxHilos, const std::function<void(int)>& tarea, const void* grupo = nullptr);

  // For a thread that must wait for work another thread is spreading over
  // this pool (a shared intermediate): it runs queued work of `grupo` until
  // `listo` holds, instead of sleeping while the pool's threads are all
  // waiting too. Only that group's: a waiting thread that took any other
  // job could end up waiting, deeper in its stack, for work that cannot
  // finish until the task it already holds returns. Whoever makes `listo`
  // true calls despertar().
  void ayudarHasta(const std::function<bool()>& listo, const void* grupo);
  void despertar();

 private:
  struct Trabajo;
  void bucle();
  bool tomarUno(std::unique_lock<std::mutex>& lock, std::list<Trabajo*>::iterator it);
  static void ejecutar(Trabajo& t);

  std::mutex cerrojo_;
  std::condition_variable hayTrabajo_;
  std::list<Trabajo*> cola_;
  bool parar_ = false;
  std::vector<std::thread> hilos_;
};

}  // namespace travia::plataforma

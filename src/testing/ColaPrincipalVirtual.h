#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/queues/ColaPrincipal.h"

namespace travia::pruebas {

// A main queue on a clock the test moves: tasks posted from any thread wait
// until the test runs them on its own thread, delayed ones until the test's
// clock reaches their deadline. Installed for the life of the object; the
// previous backend comes back afterwards.
// Thread: posting from any thread; ejecutarPendientes and avanzar on the
// test's thread.
class ColaPrincipalVirtual final : public plataforma::BackendColaPrincipal,
                                   public std::enable_shared_from_this<ColaPrincipalVirtual> {
 public:
  // Builds one and installs it.
  static std::shared_ptr<ColaPrincipalVirtual> instalar();
  ~ColaPrincipalVirtual() override;

  bool async(plataforma::Tarea tarea) override;
  bool despuesDe(std::uint64_t esperaNs, plataforma::Tarea tarea) override;
  bool estaEnCola() const override;

  // Runs every task due now, also those they post; returns how many ran.
  std::size_t ejecutarPendientes();
  // Moves the clock forward, running each task at its deadline in order.
  void avanzar(double segundos);
  // Runs what is due until `condicion` holds or `limiteReal` real seconds
  // pass, for work that arrives from other threads.
  bool esperarHasta(const std::function<bool()>& condicion, double limiteReal = 5.0);
  double ahora() const;
  // Puts the backend that was installed before back in place.
  void retirar();

 private:
  ColaPrincipalVirtual() = default;
  bool ejecutarUna(std::uint64_t hasta);

  mutable std::mutex cerrojo_;
  std::uint64_t ahoraNs_ = 0;
  std::uint64_t secuencia_ = 0;
  std::multimap<std::pair<std::uint64_t, std::uint64_t>, plataforma::Tarea> tareas_;
  std::thread::id hiloEjecutando_{};
  std::shared_ptr<plataforma::BackendColaPrincipal> anterior_;
  bool retirada_ = false;
};

}  // namespace travia::pruebas

#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "compositor/RelojCuadros.h"

namespace travia::pruebas {

// A canvas clock that lets frames through one by one: each wait passes only
// with a permit from the test and then reads its deadline as the time (plus a
// late wake the test may plan), so frame times are exact however loaded the
// machine is.
// Thread: any thread.
class RelojCuadrosPrueba final : public RelojCuadros {
 public:
  RelojCuadrosPrueba();
  std::uint64_t ahoraNs() override;
  bool esperarHasta(std::uint64_t instanteNs, plataforma::EsperaInterrumpible& espera) override;

  void permitir(int cuadros);
  // The next wait that passes wakes this much after its deadline.
  void retrasarProximo(std::uint64_t ns);

 private:
  std::mutex cerrojo_;
  std::uint64_t ahora_;
  int permisos_ = 0;
  std::uint64_t retraso_ = 0;
};

}  // namespace travia::pruebas

/*
 * Holds time still and moves it only when a permitted wait passes: permitir adds permits, and
 * esperarHasta spends one to jump the clock to its deadline.
 */
#include "testing/compositor/RelojCuadrosPrueba.h"

#include <algorithm>

namespace travia::pruebas {

RelojCuadrosPrueba::RelojCuadrosPrueba() : ahora_(plataforma::ahoraNs()) {}

std::uint64_t RelojCuadrosPrueba::ahoraNs() {
  std::scoped_lock c(cerrojo_);
  return ahora_;
}

bool RelojCuadrosPrueba::esperarHasta(std::uint64_t instanteNs, plataforma::EsperaInterrumpible& espera) {
  for (;;) {
    {
      std::scoped_lock c(cerrojo_);
      if (permisos_ > 0) {
        --permisos_;
        // The clock never steps back: at 100, with a deadline of 90 and a delay of 5, it reads
        // 105.
        ahora_ = std::max(ahora_, instanteNs) + retraso_;
        retraso_ = 0;
        return false;
      }
    }
    // Short real waits, so a stop still ends the wait at once.
    if (espera.esperarHasta(plataforma::ahoraNs() + 1'000'000)) return true;
  }
}

void RelojCuadrosPrueba::permitir(int cuadros) {
  std::scoped_lock c(cerrojo_);
  permisos_ += cuadros;
}

void RelojCuadrosPrueba::retrasarProximo(std::uint64_t ns) {
  std::scoped_lock c(cerrojo_);
  retraso_ = ns;
}

}  // namespace travia::pruebas

/*
 * Turns successive readings of process CPU time and clock time into a share of the whole machine.
 * The static entry takes both readings and passes them to one function-local object, whose stored
 * pair is the reference for the next call.
 */
#include "foundation/UsoCPU.h"

#include <algorithm>
#include <thread>

#include "foundation/Reloj.h"
#include "platform/clock/RelojHost.h"

namespace travia {

double UsoCPU::porcentaje() {
  static UsoCPU proceso;
  const double cpu = plataforma::segundosDesdeNs(static_cast<std::int64_t>(plataforma::cpuProcesoNs()));
  return proceso.leer(cpu, Reloj::ahora(), std::max(1U, std::thread::hardware_concurrency()));
}

double UsoCPU::leer(double cpuSegundos, double relojSegundos, unsigned nucleos) {
  TRAVIA_COMPROBAR_SECUENCIA(hilo_);
  double resultado = 0;
  if (ultimo_ && relojSegundos > ultimo_->second) {
    // For example, 2 s of CPU in 1 s on 4 cores gives 2 / 1 * 100 / 4 = 50.
    resultado = (cpuSegundos - ultimo_->first) / (relojSegundos - ultimo_->second) * 100.0 /
                static_cast<double>(std::max(1U, nucleos));
  }
  ultimo_ = std::pair{cpuSegundos, relojSegundos};
  return resultado;
}

}  // namespace travia

#pragma once

#include <optional>
#include <utility>

#include "platform/queues/VerificadorSecuencia.h"

namespace travia {

// CPU use of the process as a share of the whole machine between two
// readings: 100 means every core fully busy. One previous reading is shared
// by the whole process, so every caller shortens the interval the next one
// covers.
// Thread: main thread.
class UsoCPU {
 public:
  // Since the process's previous reading; 0 the first time.
  static double porcentaje();

  // The rule itself: CPU seconds and clock seconds of this reading against
  // the previous one. 0 without a previous reading or when the clock did not
  // move forward; the reading replaces the previous one either way.
  double leer(double cpuSegundos, double relojSegundos, unsigned nucleos);

 private:
  std::optional<std::pair<double, double>> ultimo_;
  // The shared reading needs no lock only while one thread takes it.
  TRAVIA_VERIFICADOR_SECUENCIA(hilo_);
};

}  // namespace travia

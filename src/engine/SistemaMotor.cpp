#include "engine/SistemaMotor.h"

namespace travia {

DependenciasMotor dependenciasDelSistema() {
  DependenciasMotor d;
  return d;
}

}  // namespace travia

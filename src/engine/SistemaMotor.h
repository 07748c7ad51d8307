#pragma once

#include "engine/DependenciasMotor.h"

namespace travia {

// The engine's dependencies on this machine: the source catalogue's factory,
// the sound server's device lists and monitoring output.
// Thread: main thread.
DependenciasMotor dependenciasDelSistema();

}  // namespace travia

#pragma once

#include <memory>

namespace travia {

class ControlVivo;
class MotorTravia;
class PuenteMotor;
struct Costuras;

// What every window and panel of the interface works with: the engine, the
// streaming control over it, the engine's notifications as Qt signals and the
// replaceable blocking calls. Owned by the application, which outlives every
// window.
// Thread: main thread.
struct ContextoVentana {
  std::shared_ptr<MotorTravia> motor;
  std::shared_ptr<ControlVivo> control;
  PuenteMotor* puente = nullptr;
  Costuras* costuras = nullptr;
};

}  // namespace travia

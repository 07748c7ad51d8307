#pragma once

#include <memory>

#include "compositor/MotorGraficoComposicion.h"
#include "foundation/Tamano.h"

namespace travia {

// What one picture being made hands down to scenes, items, filters and
// transitions. Scenes replace `tamanoLienzo` while they compose.
// Thread: the render thread that made it.
class ContextoRenderComposicion {
 public:
  ContextoRenderComposicion(std::shared_ptr<MotorGraficoComposicion> motor, double tiempo, Tamano tamanoLienzo, int fps)
      : motor(motor ? std::move(motor) : MotorGraficoComposicion::compartido()),
        tiempo(tiempo), tamanoLienzo(tamanoLienzo), fps(fps) {}

  const std::shared_ptr<MotorGraficoComposicion> motor;
  double tiempo = 0;
  Tamano tamanoLienzo;
  int fps = 0;
  int profundidad = 0;

  const plataforma::OpcionesRender& ciContext() const { return motor->contexto(); }
};

}  // namespace travia

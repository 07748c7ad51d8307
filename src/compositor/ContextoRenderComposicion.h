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
  ContextoRenderComposicion(std::shared_ptr<MotorGraficoComposicion> motorDado, double tiempoDado, Tamano tamanoDado,
                            int fpsDado)
      : motor(motorDado ? std::move(motorDado) : MotorGraficoComposicion::compartido()),
        tiempo(tiempoDado), tamanoLienzo(tamanoDado), fps(fpsDado) {}

  const std::shared_ptr<MotorGraficoComposicion> motor;
  double tiempo = 0;
  Tamano tamanoLienzo;
  int fps = 0;
  int profundidad = 0;
  // Scenes composed into this picture so far; past a bound the rest draw
  // transparent, so scenes nested many times over cannot stall a frame.
  int escenasCompuestas = 0;

  const plataforma::OpcionesRender& ciContext() const { return motor->contexto(); }
};

}  // namespace travia

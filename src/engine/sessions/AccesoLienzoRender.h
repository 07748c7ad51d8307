#pragma once

#include <memory>

#include "compositor/LienzoRender.h"
#include "output/encoding/SesionCodificacion.h"

namespace travia {

// How an encoding session reaches a compositor canvas: NV12 program frames,
// the subscription cancelled by the operation it hands back. The canvas is
// held weakly, so a session never keeps a canvas alive and cancelling after
// the canvas has gone does nothing.
// Thread: any thread.
AccesoLienzo accesoLienzo(const std::shared_ptr<LienzoRender>& lienzo);

}  // namespace travia

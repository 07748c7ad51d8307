/*
 * Declares a plain mix that adds no settings and keeps no state between calls, so its result
 * depends on the pictures and progress it is given.
 */
#pragma once

#include "compositor/transitions/TransicionRender.h"

namespace travia {

// A cross-dissolve; progress beyond 1 shows the incoming picture.
class TransicionDesvanecer final : public TransicionDeTipo<TransicionDesvanecer> {
 public:
  static constexpr std::string_view kTipoID = "fade_transition";
  static constexpr std::string_view kNombreTipo = "Desvanecer";
  plataforma::Imagen mezclar(const plataforma::Imagen& a, const plataforma::Imagen& b, double progreso,
                             ContextoRenderComposicion& contexto) override;
};

}  // namespace travia

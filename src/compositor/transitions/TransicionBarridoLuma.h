#pragma once

#include "compositor/transitions/TransicionRender.h"

namespace travia {

// Reveals the incoming picture through a grey-scale pattern: dark pixels
// change first, bright ones last, across a soft edge `luma_softness` wide.
// A pattern that cannot be had makes it a plain cross-fade.
class TransicionBarridoLuma final : public TransicionDeTipo<TransicionBarridoLuma> {
 public:
  static constexpr std::string_view kTipoID = "wipe_transition";
  static constexpr std::string_view kNombreTipo = "Barrido de luma";
  static DiccionarioAjustes ajustesPorDefectoTipo();
  static std::vector<DescripcionAjusteCaptura> propiedadesTipo();
  plataforma::Imagen mezclar(const plataforma::Imagen& a, const plataforma::Imagen& b, double progreso,
                             ContextoRenderComposicion& contexto) override;
};

}  // namespace travia

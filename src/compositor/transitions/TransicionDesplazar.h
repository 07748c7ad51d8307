#pragma once

#include "compositor/transitions/TransicionRender.h"

namespace travia {

// Both pictures move together towards `direction`, the incoming one right
// behind the outgoing one; what they uncover is transparent.
class TransicionDesplazar final : public TransicionDeTipo<TransicionDesplazar> {
 public:
  static constexpr std::string_view kTipoID = "slide_transition";
  static constexpr std::string_view kNombreTipo = "Desplazar";
  static DiccionarioAjustes ajustesPorDefectoTipo();
  static std::vector<DescripcionAjusteCaptura> propiedadesTipo();
  plataforma::Imagen mezclar(const plataforma::Imagen& a, const plataforma::Imagen& b, double progreso,
                             ContextoRenderComposicion& contexto) override;
};

}  // namespace travia

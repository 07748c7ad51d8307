#pragma once

#include "compositor/transitions/TransicionRender.h"

namespace travia {

// Dissolves from the outgoing picture to a colour, peaking at
// `switch_point` percent, then from the colour to the incoming picture.
class TransicionDesvanecerAColor final : public TransicionDeTipo<TransicionDesvanecerAColor> {
 public:
  static constexpr std::string_view kTipoID = "fade_to_color_transition";
  static constexpr std::string_view kNombreTipo = "Desvanecer a color";
  static DiccionarioAjustes ajustesPorDefectoTipo();
  static std::vector<DescripcionAjusteCaptura> propiedadesTipo();
  double puntoCambio() const override;
  plataforma::Imagen mezclar(const plataforma::Imagen& a, const plataforma::Imagen& b, double progreso,
                             ContextoRenderComposicion& contexto) override;
};

}  // namespace travia

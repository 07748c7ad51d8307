#pragma once

#include "compositor/transitions/TransicionRender.h"

namespace travia {

// One picture moves over the other: by default the outgoing one leaves
// towards `direction`; with `swipe_in` the incoming one enters from the
// opposite side.
class TransicionDeslizar final : public TransicionDeTipo<TransicionDeslizar> {
 public:
  static constexpr std::string_view kTipoID = "swipe_transition";
  static constexpr std::string_view kNombreTipo = "Deslizar";
  static DiccionarioAjustes ajustesPorDefectoTipo();
  static std::vector<DescripcionAjusteCaptura> propiedadesTipo();
  plataforma::Imagen mezclar(const plataforma::Imagen& a, const plataforma::Imagen& b, double progreso,
                             ContextoRenderComposicion& contexto) override;
};

// The unit vector of a `direction` setting, y upwards; anything but "right",
// "up" or "down" (exactly) is left.
struct DireccionTransicion {
  double dx = -1;
  double dy = 0;
};
DireccionTransicion direccionTransicion(const std::string& direccion);

}  // namespace travia

#pragma once

#include <array>

#include "compositor/filters/FiltroVideoComposicion.h"

namespace travia {

// Gamma, contrast, brightness, saturation, hue rotation, colour multiply and
// add, and opacity in one colour kernel whose vectors are built when the
// settings change.
// Thread: as every filter (under cerrojoComposicion).
class FiltroCorreccionColor final : public FiltroDeTipo<FiltroCorreccionColor> {
 public:
  static constexpr std::string_view kTipoID = "color_filter_v2";
  static constexpr std::string_view kNombreTipo = "Corrección de color";
  static DiccionarioAjustes ajustesPorDefectoTipo();
  static std::vector<DescripcionAjusteCaptura> propiedadesTipo();
  void actualizar() override;
  plataforma::Imagen aplicar(const plataforma::Imagen& entrada, ContextoRenderComposicion& contexto) override;

  // p, h0, h1, h2, mul, suma: four components each, one after another.
  const std::vector<float>& parametros() const { return parametros_; }

 private:
  std::vector<float> parametros_;
};

}  // namespace travia

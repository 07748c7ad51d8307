#pragma once

#include "compositor/filters/FiltroVideoComposicion.h"

namespace travia {

// Sharpens with a 3 × 3 convolution whose weights sum to 1.
// Thread: as every filter (under cerrojoComposicion).
class FiltroNitidez final : public FiltroDeTipo<FiltroNitidez> {
 public:
  static constexpr std::string_view kTipoID = "sharpness_filter_v2";
  static constexpr std::string_view kNombreTipo = "Nitidez";
  static DiccionarioAjustes ajustesPorDefectoTipo();
  static std::vector<DescripcionAjusteCaptura> propiedadesTipo();
  void actualizar() override;
  plataforma::Imagen aplicar(const plataforma::Imagen& entrada, ContextoRenderComposicion& contexto) override;

 private:
  double nitidez_ = 0;
};

// Gaussian, box or pixelating blur. Both filters repeat the edge pixels
// outwards first and cut back to the picture, so edges neither fade nor grow.
// Thread: as every filter (under cerrojoComposicion).
class FiltroDesenfoqueVideo final : public FiltroDeTipo<FiltroDesenfoqueVideo> {
 public:
  static constexpr std::string_view kTipoID = "desenfoque_zev";
  static constexpr std::string_view kNombreTipo = "Desenfoque";
  static DiccionarioAjustes ajustesPorDefectoTipo();
  static std::vector<DescripcionAjusteCaptura> propiedadesTipo();
  void actualizar() override;
  plataforma::Imagen aplicar(const plataforma::Imagen& entrada, ContextoRenderComposicion& contexto) override;

 private:
  enum class Tipo { gaussiano, caja, pixelado };
  Tipo tipo_ = Tipo::gaussiano;
  double radio_ = 0;
};

}  // namespace travia

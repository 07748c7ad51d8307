#pragma once

#include <optional>
#include <string>

#include "compositor/filters/FiltroVideoComposicion.h"

namespace travia {

// Combines the picture with an image file: as an alpha mask (by its colour or
// its alpha) or blended into the colour (multiply, add, subtract); tints by a
// colour and fades by an opacity. The file is read when its path changes.
// Thread: as every filter (under cerrojoComposicion).
class FiltroMascaraImagen final : public FiltroDeTipo<FiltroMascaraImagen> {
 public:
  static constexpr std::string_view kTipoID = "mask_filter_v2";
  static constexpr std::string_view kNombreTipo = "Máscara de imagen/Mezcla";

  struct TipoMezcla {
    std::string_view id;
    std::string_view nombre;
  };
  // In mode-number order.
  static const std::vector<TipoMezcla>& tiposMezcla();

  static DiccionarioAjustes ajustesPorDefectoTipo();
  static std::vector<DescripcionAjusteCaptura> propiedadesTipo();
  void actualizar() override;
  plataforma::Imagen aplicar(const plataforma::Imagen& entrada, ContextoRenderComposicion& contexto) override;

  // Set by code, used instead of the file while present.
  std::optional<plataforma::Imagen> imagenMascara;

  const std::string& rutaCargada() const { return rutaCargada_; }
  const std::optional<plataforma::Imagen>& cargada() const { return cargada_; }

 private:
  std::string rutaCargada_;
  std::optional<plataforma::Imagen> cargada_;
  bool expandir_ = false;
  std::vector<float> argumentos_;
};

}  // namespace travia

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "compositor/filters/FiltroVideoComposicion.h"
#include "compositor/filters/LectorCube.h"

namespace travia {

// Grades the picture with a three-dimensional colour table read from a .cube
// text file or a tiled table image when the path changes, optionally blended
// with the original and keeping its alpha.
// Thread: as every filter (under cerrojoComposicion).
class FiltroAplicarLUT final : public FiltroDeTipo<FiltroAplicarLUT> {
 public:
  static constexpr std::string_view kTipoID = "clut_filter";
  static constexpr std::string_view kNombreTipo = "Aplicar LUT";
  static DiccionarioAjustes ajustesPorDefectoTipo();
  static std::vector<DescripcionAjusteCaptura> propiedadesTipo();
  void actualizar() override;
  plataforma::Imagen aplicar(const plataforma::Imagen& entrada, ContextoRenderComposicion& contexto) override;

  // Largest .cube file read: a 256-point table written out in full is about
  // half of it.
  static constexpr std::uintmax_t kBytesMaximosCube = std::uintmax_t{1} << 30;
  static std::expected<TablaLUT, ErrorLUT> leerCube(const std::string& ruta);
  static std::expected<TablaLUT, ErrorLUT> leerPNG(const std::string& ruta);
  // The Spanish description of a read failure, translated.
  static std::string descripcion(ErrorLUT error);

  const std::string& rutaCargada() const { return rutaCargada_; }
  int dimension() const { return dimension_; }
  const std::shared_ptr<const std::vector<float>>& datos() const { return datos_; }
  const std::optional<std::string>& error() const { return error_; }
  // The read failure with the file it concerns.
  std::optional<std::string> aviso() const override;

 private:
  std::string rutaCargada_;
  int dimension_ = 0;
  std::shared_ptr<const std::vector<float>> datos_;
  std::optional<std::string> error_;
  float cantidad_ = 1;
  bool traspasarAlfa_ = true;
  std::vector<float> argumentos_;
};

}  // namespace travia

#pragma once

#include <optional>
#include <string_view>

#include "compositor/filters/FiltroVideoComposicion.h"
#include "foundation/Tamano.h"

namespace travia {

// Cuts the picture to a rectangle or grows it with transparent margins.
// Thread: as every filter (under cerrojoComposicion).
class FiltroRecortarRellenar final : public FiltroDeTipo<FiltroRecortarRellenar> {
 public:
  static constexpr std::string_view kTipoID = "crop_filter";
  static constexpr std::string_view kNombreTipo = "Recortar/Rellenar";
  static DiccionarioAjustes ajustesPorDefectoTipo();
  static std::vector<DescripcionAjusteCaptura> propiedadesTipo();
  void actualizar() override;
  // An empty image when the rectangle has no width or height left.
  plataforma::Imagen aplicar(const plataforma::Imagen& entrada, ContextoRenderComposicion& contexto) override;

 private:
  bool relativo_ = true;
  double izquierda_ = 0, arriba_ = 0, derecha_ = 0, abajo_ = 0, ancho_ = 0, alto_ = 0;
};

// Resamples the picture to a fixed size, the canvas size or an aspect ratio.
// Thread: as every filter (under cerrojoComposicion).
class FiltroEscaladoAspecto final : public FiltroDeTipo<FiltroEscaladoAspecto> {
 public:
  static constexpr std::string_view kTipoID = "scale_filter";
  static constexpr std::string_view kNombreTipo = "Escalado/Relación de aspecto";
  static DiccionarioAjustes ajustesPorDefectoTipo();
  static std::vector<DescripcionAjusteCaptura> propiedadesTipo();
  void actualizar() override;
  plataforma::Imagen aplicar(const plataforma::Imagen& entrada, ContextoRenderComposicion& contexto) override;

  // The size "resolution" asks for, given the picture's and the canvas's;
  // nothing means no scaling (also for a ratio that gives no width).
  static std::optional<Tamano> tamanoDestino(std::string_view resolucion, Tamano imagen, Tamano lienzo);
  std::optional<Tamano> tamanoDestino(Tamano imagen, Tamano lienzo) const;

 private:
  enum class Muestreo { punto, bilineal, lanczos, bicubico };
  std::string resolucion_;
  Muestreo muestreo_ = Muestreo::bicubico;
};

// Moves the picture continuously inside a window, optionally wrapping.
// Thread: as every filter (under cerrojoComposicion); keeps its start time.
class FiltroDesplazamientoVideo final : public FiltroDeTipo<FiltroDesplazamientoVideo> {
 public:
  static constexpr std::string_view kTipoID = "scroll_filter";
  static constexpr std::string_view kNombreTipo = "Desplazamiento";
  static DiccionarioAjustes ajustesPorDefectoTipo();
  static std::vector<DescripcionAjusteCaptura> propiedadesTipo();
  void actualizar() override;
  plataforma::Imagen aplicar(const plataforma::Imagen& entrada, ContextoRenderComposicion& contexto) override;

  // The next frame starts the scroll from zero again.
  void reiniciar() { inicio = std::nullopt; }
  // Frame time at which the scrolling started.
  std::optional<double> inicio;

 private:
  double velocidadX_ = 0, velocidadY_ = 0, ancho_ = 100, alto_ = 100;
  bool limitarAncho_ = false, limitarAlto_ = false, bucle_ = true;
};

}  // namespace travia

#pragma once

#include <array>

#include "compositor/filters/FiltroVideoComposicion.h"

namespace travia {

// The key colour a chroma or colour key removes: a named choice of
// "key_color_type", else the colour setting "key_color"; (r, g, b) in 0…1.
std::array<float, 3> colorClaveComposicion(const FiltroVideoComposicion& filtro);

// Removes a backdrop by its chroma only, with edge smoothing and spill
// reduction.
// Thread: as every filter (under cerrojoComposicion).
class FiltroClaveCromatica final : public FiltroDeTipo<FiltroClaveCromatica> {
 public:
  static constexpr std::string_view kTipoID = "chroma_key_filter_v2";
  static constexpr std::string_view kNombreTipo = "Clave cromática";
  static DiccionarioAjustes ajustesPorDefectoTipo();
  static std::vector<DescripcionAjusteCaptura> propiedadesTipo();
  void actualizar() override;
  plataforma::Imagen aplicar(const plataforma::Imagen& entrada, ContextoRenderComposicion& contexto) override;

  // The key colour's (Cr, Cb).
  std::array<float, 2> clave{0, 0};

 private:
  std::vector<float> argumentos_;
};

// Removes pixels close to a colour in RGB.
// Thread: as every filter (under cerrojoComposicion).
class FiltroClaveColor final : public FiltroDeTipo<FiltroClaveColor> {
 public:
  static constexpr std::string_view kTipoID = "color_key_filter_v2";
  static constexpr std::string_view kNombreTipo = "Clave de color";
  static DiccionarioAjustes ajustesPorDefectoTipo();
  static std::vector<DescripcionAjusteCaptura> propiedadesTipo();
  void actualizar() override;
  plataforma::Imagen aplicar(const plataforma::Imagen& entrada, ContextoRenderComposicion& contexto) override;

 private:
  std::vector<float> argumentos_;
};

// Keeps a band of brightness.
// Thread: as every filter (under cerrojoComposicion).
class FiltroClaveLuma final : public FiltroDeTipo<FiltroClaveLuma> {
 public:
  static constexpr std::string_view kTipoID = "luma_key_filter_v2";
  static constexpr std::string_view kNombreTipo = "Clave luma";
  static DiccionarioAjustes ajustesPorDefectoTipo();
  static std::vector<DescripcionAjusteCaptura> propiedadesTipo();
  void actualizar() override;
  plataforma::Imagen aplicar(const plataforma::Imagen& entrada, ContextoRenderComposicion& contexto) override;

 private:
  std::vector<float> argumentos_;
};

}  // namespace travia

#include "sources/content/FuenteColor.h"

#include <algorithm>
#include <cmath>

#include "foundation/ColorCaptura.h"
#include "platform/video/BufferPixeles.h"

namespace travia {

namespace {
// NaN falls back to the catalogue's size; the upper bound keeps the native
// size within what a picture buffer may hold.
double lado(double valor, double porDefecto) {
  if (std::isnan(valor)) valor = porDefecto;
  return std::clamp(std::round(valor), 1.0, static_cast<double>(plataforma::BufferPixeles::kLadoMaximo));
}
}  // namespace

FuenteColor::FuenteColor(std::string tipo, const DiccionarioAjustes& ajustes)
    : FuenteCapturaBase(std::move(tipo), ajustes) {
  generar();
}

void FuenteColor::ajustesCambiaron(const DiccionarioAjustes&) { generar(); }

void FuenteColor::generar() {
  const auto a = ajustes();
  const double ancho = lado(numeroCaptura(a, "ancho", 1920), 1920);
  const double alto = lado(numeroCaptura(a, "alto", 1080), 1080);
  const auto c = ColorCaptura::componentes(colorCaptura(a, "color", 0xFFD1D1D1u));
  const plataforma::ColorRGBA rgba{static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b),
                                   static_cast<float>(c.a)};
  publicarImagen(plataforma::Imagen::color(rgba).recortada(plataforma::Rect(0, 0, ancho, alto)));
}

}  // namespace travia

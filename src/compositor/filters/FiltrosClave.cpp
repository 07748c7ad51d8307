/*
 * Implements three keying filters that make parts of a picture transparent by chroma, by RGB
 * colour or by brightness. They share one path: actualizar turns the settings into a flat list of
 * floats, and aplicar passes that list with the input to the filter's kernel. The chroma and
 * colour keys also share the choice of key colour and a block of colour adjustments placed at the
 * end of their lists. The order of each list is a contract with its kernel, so both have to change
 * together.
 */
#include "compositor/filters/FiltrosClave.h"

#include <algorithm>

#include "compositor/FuncionesComposicion.h"
#include "compositor/filters/KernelsFiltrosComposicion.h"
#include "compositor/filters/PropiedadesComunesComposicion.h"

namespace travia {

using plataforma::Imagen;

namespace {

// The caller supplies the options because the two filters differ: the chroma key does not offer
// red.
DescripcionAjusteCaptura filaTipoClave(std::vector<std::pair<std::string, std::string>> opciones) {
  return listaPropComposicion("key_color_type", "Tipo de clave de color", opciones);
}

// The row depends on the type being "custom", the same text as the option's id; the named colours
// do not read this setting.
DescripcionAjusteCaptura filaColorClave() {
  return colorPropComposicion("key_color", "Color", {.si = siPropComposicion("key_color_type", ValorAjuste::texto("custom"))});
}

void anadirAjusteColor(std::vector<DescripcionAjusteCaptura>& filas) {
  const auto& comunes = PropiedadesComunesComposicion::ajusteColorClave();
  filas.insert(filas.end(), comunes.begin(), comunes.end());
}

// Zero is the neutral position for contrast, brightness and gamma here, while opacity starts at
// full.
void anadirPorDefectoAjusteColor(DiccionarioAjustes& d) {
  d["opacity"] = ValorAjuste::numero(1);
  d["contrast"] = ValorAjuste::numero(0);
  d["brightness"] = ValorAjuste::numero(0);
  d["gamma"] = ValorAjuste::numero(0);
}

// Appends to what is already there, so it has to run after the filter's own arguments are
// assigned; assigning them later would discard these values.
void anadirArgumentosAjusteColor(const FiltroVideoComposicion& f, std::vector<float>& args) {
  for (double v : ajusteColorClaveComposicion(f)) args.push_back(static_cast<float>(v));
}

// A kernel over the input's extent; with no result, the input itself.
Imagen sobreEntrada(const Imagen& entrada, Imagen resultado) { return resultado.esVacia() ? entrada : resultado; }

}  // namespace

// Text other than the four names, "custom" included, falls through to the "key_color" setting. The
// top byte of the ARGB value plays no part in the result, which has just three components.
std::array<float, 3> colorClaveComposicion(const FiltroVideoComposicion& f) {
  const std::string tipo = f.texto("key_color_type");
  std::uint32_t argb;
  if (tipo == "green") {
    argb = 0xFF00FF00u;
  } else if (tipo == "blue") {
    argb = 0xFF0000FFu;
  } else if (tipo == "red") {
    argb = 0xFFFF0000u;
  } else if (tipo == "magenta") {
    argb = 0xFFFF00FFu;
  } else {
    argb = f.color("key_color");
  }
  const auto rgb = rgbComposicion(argb);
  return {static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2])};
}

// Chroma key.

DiccionarioAjustes FiltroClaveCromatica::ajustesPorDefectoTipo() {
  DiccionarioAjustes d{{"key_color_type", ValorAjuste::texto("green")},
                       {"key_color", ValorAjuste::color(0xFF00FF00u)},
                       {"similarity", ValorAjuste::numero(400)},
                       {"smoothness", ValorAjuste::numero(80)},
                       {"spill", ValorAjuste::numero(100)}};
  anadirPorDefectoAjusteColor(d);
  return d;
}

std::vector<DescripcionAjusteCaptura> FiltroClaveCromatica::propiedadesTipo() {
  std::vector<DescripcionAjusteCaptura> filas{
      filaTipoClave({{"green", "Verde"}, {"blue", "Azul"}, {"magenta", "Magenta"}, {"custom", "Color personalizado"}}),
      filaColorClave(),
      numeroPropComposicion("similarity", "Similitud (1-1000)", 1, 1000, 1),
      numeroPropComposicion("smoothness", "Suavidad (1-1000)", 1, 1000, 1),
      numeroPropComposicion("spill", "Reducción del derrame del color clave (1-1000)", 1, 1000, 1)};
  anadirAjusteColor(filas);
  return filas;
}

void FiltroClaveCromatica::actualizar() {
  // Reduces the key to two chroma coordinates. The three weights in each row add up to zero, so
  // every grey lands on (0.501961, 0.501961) whatever its brightness. Pure green (0, 1, 0) gives
  // about (0.103, 0.163).
  const auto [r, g, b] = colorClaveComposicion(*this);
  clave = {0.439216f * r - 0.398942f * g - 0.040274f * b + 0.501961f,
           -0.100644f * r - 0.338572f * g + 0.439216f * b + 0.501961f};
  // Settings on the 1-1000 scale become fractions: the default similarity of 400 is 0.4 and
  // smoothness 80 is 0.08. The 0.0001 floor keeps smoothness and spill above zero even when a
  // stored setting is 0, which lies below the range of the control.
  argumentos_ = {clave[0],
                 clave[1],
                 static_cast<float>(num("similarity") / 1000),
                 static_cast<float>(std::max(num("smoothness") / 1000, 0.0001)),
                 static_cast<float>(std::max(num("spill") / 1000, 0.0001)),
                 static_cast<float>(num("opacity"))};
  anadirArgumentosAjusteColor(*this, argumentos_);
}

Imagen FiltroClaveCromatica::aplicar(const Imagen& entrada, ContextoRenderComposicion&) {
  return sobreEntrada(entrada, Imagen::aplicar(KernelsFiltrosComposicion::claveCroma(), entrada.extension(),
                                               {entrada}, argumentos_));
}

// Colour key.

DiccionarioAjustes FiltroClaveColor::ajustesPorDefectoTipo() {
  // Similarity starts at 80, against 400 for the chroma key, since the two distances are measured
  // in different colour spaces.
  DiccionarioAjustes d{{"key_color_type", ValorAjuste::texto("green")},
                       {"key_color", ValorAjuste::color(0xFF00FF00u)},
                       {"similarity", ValorAjuste::numero(80)},
                       {"smoothness", ValorAjuste::numero(50)}};
  anadirPorDefectoAjusteColor(d);
  return d;
}

std::vector<DescripcionAjusteCaptura> FiltroClaveColor::propiedadesTipo() {
  std::vector<DescripcionAjusteCaptura> filas{
      filaTipoClave({{"green", "Verde"},
                     {"blue", "Azul"},
                     {"red", "Rojo"},
                     {"magenta", "Magenta"},
                     {"custom", "Color personalizado"}}),
      filaColorClave(),
      numeroPropComposicion("similarity", "Similitud (1-1000)", 1, 1000, 1),
      numeroPropComposicion("smoothness", "Suavidad (1-1000)", 1, 1000, 1)};
  anadirAjusteColor(filas);
  return filas;
}

void FiltroClaveColor::actualizar() {
  const auto [r, g, b] = colorClaveComposicion(*this);
  // Unlike the chroma key, this sends the key as plain RGB and has no spill value, so opacity sits
  // in sixth place in both lists, but what precedes it differs.
  argumentos_ = {r,
                 g,
                 b,
                 static_cast<float>(num("similarity") / 1000),
                 static_cast<float>(std::max(num("smoothness") / 1000, 0.0001)),
                 static_cast<float>(num("opacity"))};
  anadirArgumentosAjusteColor(*this, argumentos_);
}

Imagen FiltroClaveColor::aplicar(const Imagen& entrada, ContextoRenderComposicion&) {
  return sobreEntrada(entrada, Imagen::aplicar(KernelsFiltrosComposicion::claveColor(), entrada.extension(),
                                               {entrada}, argumentos_));
}

// Luma key.

DiccionarioAjustes FiltroClaveLuma::ajustesPorDefectoTipo() {
  // By default the band spans the full 0 to 1 range with no smoothing at either end.
  return {{"luma_max", ValorAjuste::numero(1)},
          {"luma_max_smooth", ValorAjuste::numero(0)},
          {"luma_min", ValorAjuste::numero(0)},
          {"luma_min_smooth", ValorAjuste::numero(0)}};
}

std::vector<DescripcionAjusteCaptura> FiltroClaveLuma::propiedadesTipo() {
  return {numeroPropComposicion("luma_max", "Máx. luma", 0, 1, 0.0001),
          numeroPropComposicion("luma_max_smooth", "Suavizado máximo luma", 0, 1, 0.0001),
          numeroPropComposicion("luma_min", "Mín. luma", 0, 1, 0.0001),
          numeroPropComposicion("luma_min_smooth", "Suavizado mínimo luma", 0, 1, 0.0001)};
}

void FiltroClaveLuma::actualizar() {
  // The minimum pair goes first, although the defaults and the property rows list the maximum
  // first. The values are already between 0 and 1, so they are not divided by 1000 as in the other
  // two keys.
  argumentos_ = {static_cast<float>(num("luma_min")), static_cast<float>(num("luma_min_smooth")),
                 static_cast<float>(num("luma_max")), static_cast<float>(num("luma_max_smooth"))};
}

Imagen FiltroClaveLuma::aplicar(const Imagen& entrada, ContextoRenderComposicion&) {
  return sobreEntrada(entrada, Imagen::aplicar(KernelsFiltrosComposicion::claveLuma(), entrada.extension(),
                                               {entrada}, argumentos_));
}

}  // namespace travia

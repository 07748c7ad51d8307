/*
 * Implements three filters that change the geometry of a picture: cropping or padding it,
 * resampling it to another size, and scrolling it through a window. Settings travel by key from
 * the defaults and property rows to actualizar, which copies them into members, and aplicar works
 * from those copies on each frame. Coordinates grow upwards while the settings measure from the
 * top, so vertical offsets are converted with the picture height. The filters take the input to
 * start at (0, 0), and only the scroll filter carries state, its start time, from one frame to the
 * next.
 */
#include "compositor/filters/FiltrosGeometria.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "compositor/FuncionesComposicion.h"

namespace travia {

using plataforma::Imagen;
using plataforma::Rect;
using plataforma::Transformacion;

namespace {

// The picture over transparency covering `rect`, cut to it: margins beyond
// the picture come out transparent.
Imagen enVentana(const Imagen& imagen, const Rect& rect) {
  // The transparent layer gives the result the full size of the rectangle even where the picture
  // does not reach: a left margin of -100 on a 200 px wide picture yields 300 px.
  return imagen.sobre(imagenColorComposicion({0, 0, 0, 0}, rect)).recortada(rect);
}

DescripcionAjusteCaptura filaPixeles(std::string clave, std::string etiqueta, double minimo,
                                     std::optional<CondicionAjusteCaptura> si = std::nullopt) {
  return numeroPropComposicion(std::move(clave), std::move(etiqueta), minimo, 8192, 1, "px",
                               {.deslizador = false, .si = std::move(si)});
}

}  // namespace

// Crop and pad.

DiccionarioAjustes FiltroRecortarRellenar::ajustesPorDefectoTipo() {
  return {{"left", ValorAjuste::numero(0)},  {"top", ValorAjuste::numero(0)},
          {"right", ValorAjuste::numero(0)}, {"bottom", ValorAjuste::numero(0)},
          {"relative", ValorAjuste::booleano(true)}, {"cx", ValorAjuste::numero(0)},
          {"cy", ValorAjuste::numero(0)}};
}

std::vector<DescripcionAjusteCaptura> FiltroRecortarRellenar::propiedadesTipo() {
  // The left and top rows carry no condition because both modes use them; right and bottom matter
  // only in relative mode, cx and cy only in absolute mode.
  const auto relativo = siPropComposicion("relative", ValorAjuste::booleano(true));
  const auto absoluto = siPropComposicion("relative", ValorAjuste::booleano(false));
  return {casillaPropComposicion("relative", "Relativo"),
          filaPixeles("left", "Izquierda", -8192),
          filaPixeles("top", "Arriba", -8192),
          filaPixeles("right", "Derecha", -8192, relativo),
          filaPixeles("bottom", "Abajo", -8192, relativo),
          filaPixeles("cx", "Ancho", 0, absoluto),
          filaPixeles("cy", "Alto", 0, absoluto)};
}

void FiltroRecortarRellenar::actualizar() {
  relativo_ = booleano("relative");
  izquierda_ = num("left");
  arriba_ = num("top");
  derecha_ = num("right");
  abajo_ = num("bottom");
  ancho_ = num("cx");
  alto_ = num("cy");
}

Imagen FiltroRecortarRellenar::aplicar(const Imagen& entrada, ContextoRenderComposicion&) {
  const double W = entrada.extension().ancho(), H = entrada.extension().alto();
  double w, h;
  if (relativo_) {
    w = W - izquierda_ - derecha_;
    h = H - arriba_ - abajo_;
  } else {
    // A width or height of 0, the default, means up to the far edge: with top 40 on a height of
    // 100, h is 60.
    w = ancho_ > 0 ? ancho_ : W - izquierda_;
    h = alto_ > 0 ? alto_ : H - arriba_;
  }
  // Opposite margins can cross: left 150 and right 150 on a width of 200 give -100. The negated
  // comparison also catches NaN.
  if (!(w > 0) || !(h > 0)) return Imagen::vacia();
  // The rectangle's lower edge is H - top - h. In relative mode that equals the bottom margin; in
  // absolute mode a height of 100 with top 5 and cy 36 gives 59. The result keeps this origin and
  // is not moved back to (0, 0).
  return enVentana(entrada, Rect(izquierda_, H - arriba_ - h, w, h));
}

// Scaling and aspect.

DiccionarioAjustes FiltroEscaladoAspecto::ajustesPorDefectoTipo() {
  return {{"resolution", ValorAjuste::texto("none")},
          {"sampling", ValorAjuste::texto("bicubic")},
          {"undistort", ValorAjuste::booleano(false)}};
}

std::vector<DescripcionAjusteCaptura> FiltroEscaladoAspecto::propiedadesTipo() {
  std::vector<std::pair<std::string, std::string>> resoluciones{{"none", "Ninguno"},
                                                                {"base_canvas", "Resolución base (Lienzo)"}};
  for (const char* r : {"3840x2160", "2560x1440", "1920x1080", "1280x720", "1080x1920", "720x1280", "854x480",
                        "640x360", "16:9", "9:16", "4:3", "1:1", "21:9"})
    resoluciones.emplace_back(r, r);
  auto fila = listaPropComposicion("resolution", "Resolución", resoluciones);
  fila.ayuda = "También acepta cualquier \"ancho x alto\" o relación \"a:b\"";
  return {listaPropComposicion("sampling", "Filtrado de escala",
                               {{"point", "Punto"},
                                {"bilinear", "Bilineal"},
                                {"bicubic", "Bicúbico"},
                                {"lanczos", "Lanczos"},
                                {"area", "Área"}}),
          std::move(fila),
          casillaPropComposicion("undistort",
                                 "No distorsionar el centro de la imagen al escalar desde una ultrapanorámica")};
}

void FiltroEscaladoAspecto::actualizar() {
  resolucion_ = texto("resolution");
  const std::string m = texto("sampling");
  // The value area shares the Lanczos path, and an unknown value falls back to bicubic.
  muestreo_ = m == "point"                      ? Muestreo::punto
              : m == "bilinear"                 ? Muestreo::bilineal
              : m == "lanczos" || m == "area"   ? Muestreo::lanczos
                                                : Muestreo::bicubico;
}

std::optional<Tamano> FiltroEscaladoAspecto::tamanoDestino(std::string_view resolucion, Tamano imagen, Tamano lienzo) {
  std::string r;
  for (char c : resolucion)
    if (c != ' ') r.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (r.empty() || r == "none") return std::nullopt;
  if (r == "base_canvas") return lienzo;
  // The pieces between separators that read completely as decimal numbers.
  auto numeros = [&](char separador) {
    std::vector<double> v;
    std::size_t p = 0;
    while (p <= r.size()) {
      const std::size_t q = std::min(r.find(separador, p), r.size());
      std::string_view pieza(r.data() + p, q - p);
      if (!pieza.empty() && pieza.front() == '+' && pieza.size() > 1) pieza.remove_prefix(1);
      double x = 0;
      const auto [fin, ec] = std::from_chars(pieza.data(), pieza.data() + pieza.size(), x);
      if (!pieza.empty() && ec == std::errc{} && fin == pieza.data() + pieza.size() && std::isfinite(x)) v.push_back(x);
      p = q + 1;
    }
    return v;
  };
  if (r.find(':') != std::string::npos) {
    const auto v = numeros(':');
    // Only the divisor is tested here, before the division; a zero or negative first number is
    // caught by the width check below. The height is kept: 4:3 at height 1080 gives 1440 × 1080.
    if (v.size() != 2 || !(v[1] > 0)) return std::nullopt;
    const double ancho = std::round(v[0] / v[1] * imagen.alto);
    // A ratio that leaves no width scales nothing.
    if (!(ancho > 0)) return std::nullopt;
    return Tamano{ancho, imagen.alto};
  }
  const auto v = numeros('x');
  if (v.size() != 2 || !(v[0] > 0) || !(v[1] > 0)) return std::nullopt;
  return Tamano{v[0], v[1]};
}

std::optional<Tamano> FiltroEscaladoAspecto::tamanoDestino(Tamano imagen, Tamano lienzo) const {
  return tamanoDestino(resolucion_, imagen, lienzo);
}

Imagen FiltroEscaladoAspecto::aplicar(const Imagen& entrada, ContextoRenderComposicion& contexto) {
  const double W = entrada.extension().ancho(), H = entrada.extension().alto();
  const auto destino = tamanoDestino({W, H}, contexto.tamanoLienzo);
  // These two checks keep the divisions below away from zero and hand back the input itself,
  // without resampling, when the size already matches.
  if (!destino || !(W > 0)) return entrada;
  if ((destino->ancho == W && destino->alto == H) || !(H > 0)) return entrada;
  const double sx = destino->ancho / W, sy = destino->alto / H;
  Imagen r;
  switch (muestreo_) {
    case Muestreo::punto:
      r = entrada.conMuestreo(plataforma::Muestreo::cercano).transformada(Transformacion::escala(sx, sy));
      break;
    case Muestreo::bilineal:
      // Edges repeated as the other resamplers do, so the borders of an
      // opaque picture do not fade to half transparency.
      r = entrada.fijadaAExtension().transformada(Transformacion::escala(sx, sy));
      break;
    case Muestreo::lanczos:
    case Muestreo::bicubico: {
      // The resamplers take the vertical factor and a width correction, so the horizontal factor
      // is sy × (sx / sy) = sx. From 160 × 90 to 1080 × 1920, sy is 21.33 and the correction
      // 0.316.
      const Imagen e = muestreo_ == Muestreo::lanczos ? entrada.escaladaLanczos(sy, sx / sy)
                                                      : entrada.escaladaBicubica(sy, sx / sy);
      r = normalizarOrigenComposicion(e.esVacia() ? entrada : e);
      break;
    }
  }
  // The crop fixes the exact output size; the bilinear path depends on it because its edges are
  // repeated beyond the picture.
  return r.recortada(Rect(0, 0, destino->ancho, destino->alto));
}

// Scroll.

DiccionarioAjustes FiltroDesplazamientoVideo::ajustesPorDefectoTipo() {
  return {{"speed_x", ValorAjuste::numero(0)},       {"speed_y", ValorAjuste::numero(0)},
          {"limit_cx", ValorAjuste::booleano(false)}, {"cx", ValorAjuste::numero(100)},
          {"limit_cy", ValorAjuste::booleano(false)}, {"cy", ValorAjuste::numero(100)},
          {"loop", ValorAjuste::booleano(true)}};
}

std::vector<DescripcionAjusteCaptura> FiltroDesplazamientoVideo::propiedadesTipo() {
  return {numeroPropComposicion("speed_x", "Velocidad horizontal", -500, 500, 0.1, "px/s"),
          numeroPropComposicion("speed_y", "Velocidad vertical", -500, 500, 0.1, "px/s"),
          casillaPropComposicion("limit_cx", "Limitar el ancho"),
          filaPixeles("cx", "Ancho", 1, siPropComposicion("limit_cx", ValorAjuste::booleano(true))),
          casillaPropComposicion("limit_cy", "Limitar la altura"),
          filaPixeles("cy", "Alto", 1, siPropComposicion("limit_cy", ValorAjuste::booleano(true))),
          casillaPropComposicion("loop", "Bucle")};
}

void FiltroDesplazamientoVideo::actualizar() {
  // The start time is left alone, so a new speed applies to the whole time elapsed: going from 10
  // to 20 px/s after 3 s moves the offset from 30 to 60 px.
  velocidadX_ = num("speed_x");
  velocidadY_ = num("speed_y");
  limitarAncho_ = booleano("limit_cx");
  ancho_ = num("cx");
  limitarAlto_ = booleano("limit_cy");
  alto_ = num("cy");
  bucle_ = booleano("loop");
}

Imagen FiltroDesplazamientoVideo::aplicar(const Imagen& entrada, ContextoRenderComposicion& contexto) {
  const double W = entrada.extension().ancho(), H = entrada.extension().alto();
  // A zero size would make fmod return NaN. Returning before the start time is set also means the
  // clock begins with the first frame that has a picture.
  if (!(W > 0) || !(H > 0)) return entrada;
  if (!inicio) inicio = contexto.tiempo;
  const double e = contexto.tiempo - *inicio;
  const double ww = limitarAncho_ ? ancho_ : W, wh = limitarAlto_ ? alto_ : H;
  const double dx = velocidadX_ * e, dy = velocidadY_ * e;
  const Rect ventana(0, 0, ww, wh);
  if (bucle_) {
    Imagen mosaico = entrada.enMosaico();
    if (mosaico.esVacia()) mosaico = entrada;
    // A positive speed moves the content left or up. fmod keeps the shift within one tile: 100
    // px/s for 2.5 s on a width of 400 shifts by -250, so output x shows column (x + 250) mod 400.
    // Subtracting H - wh lines up the top of the picture with the top of a shorter window.
    return mosaico.trasladada(-std::fmod(dx, W), std::fmod(dy, H) - (H - wh)).recortada(ventana);
  }
  // Without wrapping the shift keeps growing, so the picture leaves the window for good while the
  // output keeps the window's size.
  return enVentana(entrada.trasladada(-dx, dy - (H - wh)), ventana);
}

}  // namespace travia

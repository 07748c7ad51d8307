/*
 * Mixes two pictures by comparing a grey-scale pattern with a moving threshold, pixel by pixel.
 * mezclar() cleans the progress, fetches the pattern for the current settings, stretches it to the
 * canvas and passes both pictures and the pattern to a colour kernel. The kernel is registered
 * once, on first use, and shared by all instances. Without a pattern the result is a plain
 * dissolve.
 */
#include "compositor/transitions/TransicionBarridoLuma.h"

#include <algorithm>
#include <cmath>

#include "compositor/FuncionesComposicion.h"
#include "compositor/KernelsComposicion.h"
#include "compositor/transitions/GeneradorImagenesLuma.h"

namespace travia {

using plataforma::Imagen;
using plataforma::Rect;

namespace {

// Per pixel (a, b, l; progreso, suavidad, invertir): b where the pattern's
// red lies at or below t − suavidad, a at or above t, a linear mix between,
// with t running from 0 to 1 + suavidad so both ends are whole pictures.
const std::shared_ptr<const plataforma::KernelColor>& kernelBarrido() {
  // The static initialiser registers the kernel and then looks it up by the same name, so the two
  // strings must stay equal.
  static const std::shared_ptr<const plataforma::KernelColor> k = [] {
    plataforma::RegistroKernels::global().registrar(plataforma::KernelColor{
        "barridoLumaZEV", [](std::span<const float* const> e, float* s, int n, std::span<const float> arg) {
          const float progreso = arg[0], suavidad = arg[1];
          const bool invertir = arg[2] > 0.5f;
          const float t = progreso * (1 + suavidad);
          for (int i = 0; i < n; ++i) {
            const float* pa = e[0] + 4 * i;
            const float* pb = e[1] + 4 * i;
            float luma = e[2][4 * i];
            if (invertir) luma = 1 - luma;
            float w;
            // With suavidad 0 the first two tests meet at t, so the division is not reached for
            // ordinary values. With progreso 0.5 and suavidad 0.2, t is 0.6: luma 0.4 or less
            // shows b, 0.6 or more shows a, and 0.5 is an even mix.
            if (luma <= t - suavidad) w = 1;
            else if (luma >= t) w = 0;
            else w = (t - luma) / suavidad;
            for (int c = 0; c < 4; ++c) s[4 * i + c] = pa[c] + w * (pb[c] - pa[c]);
          }
        }});
    return KernelsComposicion::color("barridoLumaZEV");
  }();
  return k;
}

}  // namespace

DiccionarioAjustes TransicionBarridoLuma::ajustesPorDefectoTipo() {
  return {{"luma_image", ValorAjuste::texto("linear-h")},
          {"luma_invert", ValorAjuste::booleano(false)},
          {"luma_softness", ValorAjuste::numero(0.03)}};
}

std::vector<DescripcionAjusteCaptura> TransicionBarridoLuma::propiedadesTipo() {
  return {listaPropComposicion("luma_image", "Imagen", GeneradorImagenesLuma::tipos(),
                               {.ayuda = "También acepta la ruta de un PNG en escala de grises"}),
          casillaPropComposicion("luma_invert", "Invertir"),
          numeroPropComposicion("luma_softness", "Suavizado", 0, 1, 0.01)};
}

Imagen TransicionBarridoLuma::mezclar(const Imagen& a, const Imagen& b, double progreso,
                                      ContextoRenderComposicion& c) {
  // clamp() would let a NaN through, because its comparisons are false for one, so NaN is turned
  // into 0 first.
  const double q = std::isnan(progreso) ? 0 : std::clamp(progreso, 0.0, 1.0);
  const std::string clave = texto("luma_image");
  auto patron = GeneradorImagenesLuma::imagen(clave);
  if (!patron) return Imagen::disolver(a, b, q).recortada(a.extension().union_(b.extension()));
  Imagen l = *patron;
  // These two patterns jump from near 1 back down where the turn closes. Smooth sampling while
  // stretching would invent in-between values along that seam, which would change at the wrong
  // time.
  if (clave == "clock" || clave == "spiral") l = l.conMuestreo(plataforma::Muestreo::cercano);
  const double w = c.tamanoLienzo.ancho, h = c.tamanoLienzo.alto;
  const Rect pl = l.extension();
  // The scale comes from the pattern's own size, so a file of any size fills the canvas: 960 × 540
  // on a 1920 × 1080 canvas is scaled by 2 both ways.
  l = l.transformada(plataforma::Transformacion::escala(w / pl.ancho(), h / pl.alto())).fijadaAExtension();
  const Rect lienzo(0, 0, w, h);
  const Imagen transparente = imagenColorComposicion(plataforma::ColorRGBA{0, 0, 0, 0}, lienzo);
  const double s = num("luma_softness");
  // A negative softness acts as a hard edge. There is no upper limit here, although the slider
  // stops at 1.
  const double suavidad = std::isnan(s) ? 0 : std::max(s, 0.0);
  // Each picture is laid over a transparent canvas first, so one smaller than the canvas reads as
  // transparent outside its own area.
  const Imagen r = Imagen::aplicar(kernelBarrido(), lienzo, {a.sobre(transparente), b.sobre(transparente), l},
                                   {static_cast<float>(q), static_cast<float>(suavidad),
                                    booleano("luma_invert") ? 1.0f : 0.0f});
  return r.esVacia() ? b : r;
}

}  // namespace travia

/*
 * Fits a mask image over the input picture and hands both to one kernel that masks, multiplies,
 * adds or subtracts. A settings change runs actualizar, which packs the kernel arguments and
 * decodes the file when its path differs; aplicar then works from that stored state and reads no
 * settings. A mask set by code takes the place of the decoded one. With no usable mask, or an
 * empty kernel result, the input is returned.
 */
#include "compositor/filters/FiltroMascaraImagen.h"

#include <algorithm>

#include "compositor/FuncionesComposicion.h"
#include "compositor/filters/KernelsFiltrosComposicion.h"
#include "compositor/filters/PropiedadesComunesComposicion.h"
#include "platform/image_decode/ImagenFija.h"

namespace travia {

using plataforma::Imagen;
using plataforma::Transformacion;

// An entry's position is the number sent to the kernel, so inserting one in the middle would shift
// the mode of those after it.
const std::vector<FiltroMascaraImagen::TipoMezcla>& FiltroMascaraImagen::tiposMezcla() {
  static const std::vector<TipoMezcla> l{{"mask_color_filter.effect", "Máscara alfa (canal de color)"},
                                         {"mask_alpha_filter.effect", "Máscara alfa (canal alfa)"},
                                         {"blend_mul_filter.effect", "Mezcla (multiplicar)"},
                                         {"blend_add_filter.effect", "Mezcla (sumar)"},
                                         {"blend_sub_filter.effect", "Mezcla (restar)"}};
  return l;
}

DiccionarioAjustes FiltroMascaraImagen::ajustesPorDefectoTipo() {
  return {{"type", ValorAjuste::texto("mask_color_filter.effect")},
          {"image_path", ValorAjuste::texto("")},
          {"color", ValorAjuste::color(0xFFFFFFFFu)},
          {"opacity", ValorAjuste::numero(1)},
          {"stretch", ValorAjuste::booleano(false)}};
}

std::vector<DescripcionAjusteCaptura> FiltroMascaraImagen::propiedadesTipo() {
  std::vector<std::pair<std::string, std::string>> tipos;
  for (const auto& t : tiposMezcla()) tipos.emplace_back(t.id, t.nombre);
  return {listaPropComposicion("type", "Tipo", tipos),
          archivoPropComposicion("image_path", "Ruta", PropiedadesComunesComposicion::extensionesImagen()),
          colorPropComposicion("color", "Color"),
          numeroPropComposicion("opacity", "Opacidad", 0, 1, 0.0001),
          casillaPropComposicion("stretch", "Expandir imagen (descartar relación de aspecto de imagen)")};
}

void FiltroMascaraImagen::actualizar() {
  const std::string tipo = texto("type");
  const auto& tipos = tiposMezcla();
  const auto it = std::find_if(tipos.begin(), tipos.end(), [&](const TipoMezcla& t) { return t.id == tipo; });
  // An unknown type falls back to 0, the colour mask; "blend_add_filter.effect" gives 3.
  const float modo = it == tipos.end() ? 0.0f : static_cast<float>(it - tipos.begin());
  const auto rgb = rgbComposicion(color("color"));
  argumentos_ = {static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2]),
                 static_cast<float>(num("opacity")), modo};
  expandir_ = booleano("stretch");

  const std::string ruta = texto("image_path");
  if (ruta == rutaCargada_) return;
  // Recorded before decoding, so a file that fails is not tried again until the path changes.
  rutaCargada_ = ruta;
  cargada_.reset();
  if (ruta.empty()) return;
  // An unreadable file leaves no mask: the picture then passes unchanged.
  if (auto buffer = plataforma::decodificarImagenFija(ruta)) cargada_ = Imagen::desdeBuffer(std::move(buffer));
}

Imagen FiltroMascaraImagen::aplicar(const Imagen& entrada, ContextoRenderComposicion&) {
  const std::optional<Imagen> mascara =
      imagenMascara ? std::optional<Imagen>(normalizarOrigenComposicion(*imagenMascara)) : cargada_;
  if (!mascara) return entrada;
  const double w = mascara->extension().ancho(), h = mascara->extension().alto();
  // Written as a negation so that a NaN width is turned away along with zero.
  if (!(w > 0) || mascara->extension().esInfinito()) return entrada;
  const plataforma::Rect ext = entrada.extension();
  const double W = ext.ancho(), H = ext.alto();
  const double sx = W / w, sy = H / h;
  Transformacion t;
  if (expandir_) {
    t = Transformacion::escala(sx, sy);
  } else {
    // The smaller scale keeps the whole mask inside the picture, and the leftover is split evenly.
    // A 100 × 50 mask on 1920 × 1080 has scales 19.2 and 21.6; 19.2 wins, the mask becomes 1920 ×
    // 960 and moves by (0, 60).
    const double s = std::min(sx, sy);
    t = Transformacion::escala(s, s).seguidaDe(Transformacion::traslacion((W - w * s) * 0.5, (H - h * s) * 0.5));
  }
  // Sampled with its edges repeated and cut back to where it lands, so a mask
  // that covers the picture does not fade the picture's borders and the bands
  // it leaves are sharp. Where it does not reach it is transparent black.
  const Imagen ajustada = mascara->fijadaAExtension().transformada(t).recortada(t.aplicar(mascara->extension())).recortada(ext);
  const Imagen r = Imagen::aplicar(KernelsFiltrosComposicion::mascara(), ext, {entrada, ajustada}, argumentos_);
  return r.esVacia() ? entrada : r;
}

}  // namespace travia

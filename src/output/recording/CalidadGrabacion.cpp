/*
 * Starts from the settings desdeFormato derives for the canvas, then overrides rate control,
 * quality, B-frames and speed priority, so those four do not depend on the format.
 */
#include "output/recording/CalidadGrabacion.h"

namespace travia {

std::optional<AjustesCodificadorVideo> ajustesVideo(CalidadGrabacion calidad, const FormatoVideo& formato) {
  if (calidad == CalidadGrabacion::igualTransmision) return std::nullopt;
  auto a = AjustesCodificadorVideo::desdeFormato(formato, 6000, PerfilH264::high);
  a.controlTasa = ControlTasaVideo::crf;
  a.calidad = calidad == CalidadGrabacion::alta ? 70 : 85;
  a.fotogramasB = true;
  a.prioridadVelocidad = false;
  return a;
}

}  // namespace travia

/*
 * Adapts the shared image decoder for callers that want one still: failure becomes an empty
 * optional or null pointer, and the first decoded frame is moved out.
 */
#include "platform/image_decode/ImagenFija.h"

#include "platform/draw/DecodificadorImagen.h"

namespace travia::plataforma {

std::optional<TamanoImagenFija> tamanoImagenFija(const std::string& ruta) {
  const auto t = leerTamanoImagen(ruta);
  if (!t) return std::nullopt;
  return TamanoImagenFija{t->ancho, t->alto};
}

std::shared_ptr<BufferPixeles> decodificarImagenFija(const std::string& ruta) {
  auto r = decodificarImagen(ruta, 1);
  if (!r) return nullptr;
  return std::move(r->cuadros.front());
}

}  // namespace travia::plataforma

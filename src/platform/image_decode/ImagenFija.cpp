#include "platform/image_decode/ImagenFija.h"

#include "platform/player/LectorMedios.h"

namespace travia::plataforma {

namespace {
std::unique_ptr<LectorMedios> abrirImagen(const std::string& ruta) {
  auto lector = LectorMedios::abrir(OrigenMedios{ruta, true, {}, 15});
  if (!lector || !(*lector)->info().video) return nullptr;
  const auto& v = *(*lector)->info().video;
  if (v.ancho <= 0 || v.alto <= 0 || v.ancho > BufferPixeles::kLadoMaximo || v.alto > BufferPixeles::kLadoMaximo)
    return nullptr;
  return std::move(*lector);
}
}  // namespace

std::optional<TamanoImagenFija> tamanoImagenFija(const std::string& ruta) {
  auto lector = abrirImagen(ruta);
  if (!lector) return std::nullopt;
  return TamanoImagenFija{lector->info().video->ancho, lector->info().video->alto};
}

std::shared_ptr<BufferPixeles> decodificarImagenFija(const std::string& ruta) {
  auto lector = abrirImagen(ruta);
  if (!lector) return nullptr;
  auto cuadro = lector->siguienteCuadro(FormatoCuadro::bgra);
  if (!cuadro || !*cuadro) return nullptr;
  return std::move((*cuadro)->buffer);
}

}  // namespace travia::plataforma

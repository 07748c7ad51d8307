/*
 * Reads the primary image of a HEIF file through libheif and returns it as a single frame. The
 * size query and the full decode both go through one opening step, which checks the signature,
 * parses the container and applies the size limits before any pixel is decoded. The size query
 * stops there, while decoding goes on to interleaved RGBA and copies the pixels into a buffer.
 * Each call opens the file anew, and failures come back as values.
 */
#include "platform/draw/LectorHEIF.h"

#include <libheif/heif.h>

#include <QImage>

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>

#include "platform/draw/ConversionQImage.h"

namespace travia::plataforma::LectorHEIF {

namespace {

using Contexto = std::unique_ptr<heif_context, decltype(&heif_context_free)>;
using Manejador = std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)>;
using ImagenHEIF = std::unique_ptr<heif_image, decltype(&heif_image_release)>;

// The file's primary image, its header read and its size checked.
struct Abierto {
  // Members are destroyed in reverse order, so the image handle is released before the context it
  // came from.
  Contexto contexto{nullptr, &heif_context_free};
  Manejador imagen{nullptr, &heif_image_handle_release};
  TamanoPixeles tamano;
};

std::expected<Abierto, FalloImagen> abrir(const std::string& ruta) {
  if (!reconoce(ruta)) return std::unexpected(FalloImagen::noSeAbre);
  Abierto a;
  a.contexto.reset(heif_context_alloc());
  if (!a.contexto) return std::unexpected(FalloImagen::noSeAbre);
  // libheif's own guard against a lying header, in step with ours.
  heif_context_set_maximum_image_size_limit(a.contexto.get(), kLadoMaximoImagen);
  if (heif_context_read_from_file(a.contexto.get(), ruta.c_str(), nullptr).code != heif_error_Ok)
    return std::unexpected(FalloImagen::noSeAbre);
  heif_image_handle* h = nullptr;
  if (heif_context_get_primary_image_handle(a.contexto.get(), &h).code != heif_error_Ok || h == nullptr)
    return std::unexpected(FalloImagen::noSeAbre);
  // Owned from here on; h stays usable as a plain alias for the size queries below.
  a.imagen.reset(h);
  // The size with the file's rotation applied, as decoding gives it.
  a.tamano = {heif_image_handle_get_width(h), heif_image_handle_get_height(h)};
  if (a.tamano.ancho <= 0 || a.tamano.alto <= 0) return std::unexpected(FalloImagen::noSeAbre);
  // Widened before multiplying so that large sides cannot overflow int, and computed only once
  // both sides are known to be positive. At 4 bytes a pixel, 4000 × 3000 gives 48,000,000 bytes.
  const auto bytes = static_cast<std::size_t>(a.tamano.ancho) * static_cast<std::size_t>(a.tamano.alto) * 4;
  if (a.tamano.ancho > kLadoMaximoImagen || a.tamano.alto > kLadoMaximoImagen || bytes > kBytesMaximosImagen)
    return std::unexpected(FalloImagen::demasiadoGrande);
  return a;
}

}  // namespace

bool reconoce(const std::string& ruta) {
  std::array<char, 32> cabecera{};
  std::ifstream archivo(ruta, std::ios::binary);
  if (!archivo) return false;
  // A file shorter than the array sets the stream's fail state, but gcount still tells how many
  // bytes arrived; fewer than 12 cannot hold the box size, box type and main brand that open a
  // HEIF file.
  archivo.read(cabecera.data(), cabecera.size());
  const auto n = static_cast<int>(archivo.gcount());
  return n >= 12 &&
         heif_check_filetype(reinterpret_cast<const std::uint8_t*>(cabecera.data()), n) == heif_filetype_yes_supported;
}

std::expected<TamanoPixeles, FalloImagen> tamano(const std::string& ruta) {
  auto a = abrir(ruta);
  if (!a) return std::unexpected(a.error());
  return a->tamano;
}

std::expected<CuadrosImagen, FalloImagen> decodificar(const std::string& ruta) {
  auto a = abrir(ruta);
  if (!a) return std::unexpected(a.error());
  heif_image* crudo = nullptr;
  if (heif_decode_image(a->imagen.get(), &crudo, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
          heif_error_Ok ||
      crudo == nullptr)
    return std::unexpected(FalloImagen::sinCuadros);
  // Takes ownership at once, so each return below frees the decoded image.
  const ImagenHEIF imagen(crudo, &heif_image_release);
  int paso = 0;
  const std::uint8_t* datos = heif_image_get_plane_readonly(imagen.get(), heif_channel_interleaved, &paso);
  const int ancho = heif_image_get_width(imagen.get(), heif_channel_interleaved);
  const int alto = heif_image_get_height(imagen.get(), heif_channel_interleaved);
  // The decoded plane's own sides are checked again, because the view below is built from them and
  // not from the size the header gave.
  if (datos == nullptr || ancho <= 0 || alto <= 0 || ancho > kLadoMaximoImagen || alto > kLadoMaximoImagen)
    return std::unexpected(FalloImagen::sinCuadros);
  // The format must match how libheif stored the alpha, or translucent pixels would come out with
  // wrong colours.
  const auto formato = heif_image_is_premultiplied_alpha(imagen.get()) != 0 ? QImage::Format_RGBA8888_Premultiplied
                                                                            : QImage::Format_RGBA8888;
  // Borrows libheif's pixels; the conversion copies them.
  const QImage vista(datos, ancho, alto, paso, formato);
  auto buffer = bufferDesdeQImage(vista);
  if (!buffer) return std::unexpected(FalloImagen::sinCuadros);
  CuadrosImagen r;
  r.cuadros.push_back(std::move(buffer));
  r.retardos.push_back(-1.0);
  return r;
}

}  // namespace travia::plataforma::LectorHEIF

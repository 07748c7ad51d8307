/*
 * Turns a picture into a PNG file in two stages. The region is first settled, rendered into a BGRA
 * buffer and converted to straight RGBA rows; then the file is opened and libpngs writes those
 * rows. An unbounded, empty or oversized picture therefore returns its error before any file is
 * created or truncated.
 */
#include "platform/image/EscritorPNG.h"

#include <png.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/image/Renderizador.h"

namespace travia::plataforma {

namespace {
struct CerrarArchivo {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
// libpng reports errors by longjmp, so this frame holds only plain C values.
bool escribir(std::FILE* archivo, png_bytep* filas, png_uint_32 ancho, png_uint_32 alto) {
  // With no error callbacks given, libpng's default handler jumps to the setjmp below, so it must
  // be set before any call that writes. Both pointers are assigned before setjmp and not changed
  // after it, so they still hold their values after a jump.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, archivo);
  png_set_IHDR(png, info, ancho, alto, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_write_info(png, info);
  png_write_image(png, filas);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::expected<void, std::string> guardarPNG(const Imagen& imagen, const std::string& ruta,
                                            const std::optional<Rect>& rect) {
  const Rect zona = rect ? imagen.extension().interseccion(*rect) : imagen.extension();
  if (zona.esInfinito() || std::isinf(zona.ancho()) || std::isinf(zona.alto())) {
    return std::unexpected("imagen sin límites: indique un rectángulo");
  }
  if (zona.esVacio()) return std::unexpected("imagen vacía");
  // Rounded outwards to whole pixels: a zone from 0.5 to 3.2 gives x0 = 0 and w = 4. The size
  // stays in double until it passes the limit, so the casts to int cannot overflow.
  const double x0 = std::floor(zona.minX()), y0 = std::floor(zona.minY());
  const double w = std::ceil(zona.maxX()) - x0, h = std::ceil(zona.maxY()) - y0;
  if (w > BufferPixeles::kLadoMaximo || h > BufferPixeles::kLadoMaximo) return std::unexpected("imagen demasiado grande");
  auto buffer = BufferPixeles::crear(static_cast<int>(w), static_cast<int>(h), FormatoPixel::bgra);
  if (!buffer) return std::unexpected("sin memoria para la imagen");
  renderizar(imagen.recortada(zona).trasladada(-x0, -y0), *buffer);

  const auto ancho = static_cast<std::size_t>(buffer->ancho());
  std::vector<png_byte> filas(ancho * 4 * buffer->alto());
  for (int y = 0; y < buffer->alto(); ++y) {
    const std::uint8_t* s = buffer->plano(0) + y * buffer->paso(0);
    png_byte* d = filas.data() + y * ancho * 4;
    for (std::size_t x = 0; x < ancho; ++x) {
      const unsigned a = s[4 * x + 3];
      auto directo = [a](unsigned c) -> png_byte {
        if (a == 0) return 0;
        // Divides alpha out, rounding to nearest: c = 64 with a = 128 gives (16320 + 64) / 128 =
        // 128. The cap holds a colour above its alpha at 255 instead of letting it wrap in the
        // byte.
        return static_cast<png_byte>(std::min(255u, (c * 255u + a / 2) / a));
      };
      d[4 * x + 0] = directo(s[4 * x + 2]);
      d[4 * x + 1] = directo(s[4 * x + 1]);
      d[4 * x + 2] = directo(s[4 * x + 0]);
      d[4 * x + 3] = static_cast<png_byte>(a);
    }
  }

  std::unique_ptr<std::FILE, CerrarArchivo> archivo(std::fopen(ruta.c_str(), "wb"));
  if (!archivo) return std::unexpected(std::string("no se puede escribir ") + ruta + ": " + std::strerror(errno));
  std::vector<png_bytep> punteros(buffer->alto());
  for (int y = 0; y < buffer->alto(); ++y) punteros[y] = filas.data() + y * ancho * 4;
  if (!escribir(archivo.get(), punteros.data(), static_cast<png_uint_32>(ancho),
                static_cast<png_uint_32>(buffer->alto()))) {
    return std::unexpected("error al escribir el PNG " + ruta);
  }
  // The deleter drops fclose's result, so buffered bytes that fail to reach the file must be
  // noticed here.
  if (std::fflush(archivo.get()) != 0) return std::unexpected("error al escribir el PNG " + ruta);
  return {};
}

}  // namespace travia::plataforma

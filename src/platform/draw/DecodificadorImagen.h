#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "platform/video/BufferPixeles.h"

namespace travia::plataforma {

// Still and animated image files (PNG, JPEG, GIF, WebP, BMP, TGA, TIFF,
// HEIC/HEIF…)
// decoded into premultiplied BGRA buffers, each frame turned upright by its
// stored orientation. The size is read from the header before anything is
// decoded: a picture beyond kLadoMaximoImagen a side, or whose frames would
// need more than kBytesMaximosImagen together, is refused (an animation keeps
// the frames that fit), so a lying header never costs its announced memory.
inline constexpr int kLadoMaximoImagen = BufferPixeles::kLadoMaximo;
inline constexpr std::size_t kBytesMaximosImagen = std::size_t{512} << 20;

enum class FalloImagen {
  noSeAbre,         // missing, unreadable, not an image, or a header we cannot read
  demasiadoGrande,  // beyond the limits above
  sinCuadros,       // no frame decoded
};

struct TamanoPixeles {
  int ancho = 0;
  int alto = 0;
  bool operator==(const TamanoPixeles&) const = default;
};

struct CuadrosImagen {
  std::vector<std::shared_ptr<BufferPixeles>> cuadros;
  // Per frame, in seconds, as the file states it; negative when it states
  // none. Same length as `cuadros`.
  std::vector<double> retardos;
};

// The upright pixel size of the file's first image, from its header.
// Thread: any thread.
std::expected<TamanoPixeles, FalloImagen> leerTamanoImagen(const std::string& ruta);

// At most `maxCuadros` frames in file order; a frame that does not decode is
// skipped.
// Thread: any thread.
std::expected<CuadrosImagen, FalloImagen> decodificarImagen(const std::string& ruta, int maxCuadros);

}  // namespace travia::plataforma

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/video/BufferPixeles.h"

namespace travia::plataforma {

struct TamanoImagenFija {
  int ancho = 0;
  int alto = 0;
};

// The first image of a file, through the one image decoder (see
// platform/draw/DecodificadorImagen.h): upright, within its size limits,
// local files only.

// The pixel size of the file's first image, read from its header; none when
// the file is no image we can read.
// Thread: any thread.
std::optional<TamanoImagenFija> tamanoImagenFija(const std::string& ruta);

// The file's first image as premultiplied BGRA; null when it cannot be read
// or is beyond the decoder's limits.
// Thread: any thread.
std::shared_ptr<BufferPixeles> decodificarImagenFija(const std::string& ruta);

}  // namespace travia::plataforma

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

// Still images read through the media reader (PNG, JPEG, GIF's first
// frame, BMP, TIFF, WebP, TGA and what else the decoders know), local files
// only. A minimal loader: no animation, no metadata orientation.

// The pixel size of the file's first image, read from its header; none when
// the file is no image we can read.
// Thread: any thread.
std::optional<TamanoImagenFija> tamanoImagenFija(const std::string& ruta);

// The file's first image as premultiplied BGRA; null when it cannot be read
// or is larger than a picture buffer may be.
// Thread: any thread.
std::shared_ptr<BufferPixeles> decodificarImagenFija(const std::string& ruta);

}  // namespace travia::plataforma

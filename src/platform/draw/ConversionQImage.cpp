#include "platform/draw/ConversionQImage.h"

#include <cstring>

namespace travia::plataforma {

std::shared_ptr<BufferPixeles> bufferDesdeQImage(const QImage& origen) {
  const QImage img = origen.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (img.isNull()) return nullptr;
  auto buffer = BufferPixeles::crear(img.width(), img.height(), FormatoPixel::bgra);
  if (!buffer) return nullptr;
  // ARGB32 is one native-endian word per pixel: B, G, R, A in memory here.
  const auto fila = static_cast<std::size_t>(img.width()) * 4;
  for (int y = 0; y < img.height(); ++y)
    std::memcpy(buffer->plano(0) + buffer->paso(0) * static_cast<std::size_t>(y), img.constScanLine(y), fila);
  return buffer;
}

}  // namespace travia::plataforma

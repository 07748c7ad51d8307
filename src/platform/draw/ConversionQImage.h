#pragma once

#include <QImage>

#include <memory>

#include "platform/video/BufferPixeles.h"

namespace travia::plataforma {

// A copy of the picture as premultiplied BGRA; null when memory is short.
// Thread: any thread.
std::shared_ptr<BufferPixeles> bufferDesdeQImage(const QImage& imagen);

}  // namespace travia::plataforma

#pragma once

#include <memory>

#include "platform/video/BufferPixeles.h"
#include "platform/video/PunterosAV.h"

namespace travia::plataforma {

using MarcoAV = PunteroAV<AVFrame>;

// Hands a buffer to FFmpeg without copying: the frame's reference holds the
// buffer, so it returns to its pool only once the encoder has let go of every
// reference to the frame. Colour tags become the frame's AVCOL_* fields.
// Null when FFmpeg is out of memory.
// (The view path wraps the same bytes as a premultiplied ARGB32 QImage in the
// interface layer, which is the only place Qt is linked.)
// Thread: any thread.
MarcoAV envolverEnAVFrame(std::shared_ptr<BufferPixeles> buffer);

}  // namespace travia::plataforma

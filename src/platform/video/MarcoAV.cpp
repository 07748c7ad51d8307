/*
 * Wraps a picture buffer in an FFmpeg frame that points at the same bytes. A heap-allocated copy
 * of the shared_ptr travels as the opaque value of the frame's AVBufferRef, and FFmpeg calls
 * soltar with it once the last reference is gone. The colour tags are translated one by one into
 * FFmpeg's constants, and a tag without a case becomes unspecified.
 */
#include "platform/video/MarcoAV.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace travia::plataforma {

namespace {

// The data pointer is ignored: the shared_ptr copy stands for the pixels, which are released only
// if it was the last holder.
void soltar(void* opaco, std::uint8_t*) noexcept {
  delete static_cast<std::shared_ptr<BufferPixeles>*>(opaco);
}

AVColorPrimaries primarios(PrimariosColor p) {
  switch (p) {
    case PrimariosColor::bt709: return AVCOL_PRI_BT709;
    // BT.601 has two sets of primaries; this is the 525-line one.
    case PrimariosColor::bt601: return AVCOL_PRI_SMPTE170M;
    default: return AVCOL_PRI_UNSPECIFIED;
  }
}

AVColorTransferCharacteristic transferencia(TransferenciaColor t) {
  switch (t) {
    case TransferenciaColor::bt709: return AVCOL_TRC_BT709;
    case TransferenciaColor::srgb: return AVCOL_TRC_IEC61966_2_1;
    case TransferenciaColor::lineal: return AVCOL_TRC_LINEAR;
    default: return AVCOL_TRC_UNSPECIFIED;
  }
}

AVColorSpace matriz(MatrizColor m) {
  switch (m) {
    case MatrizColor::rgb: return AVCOL_SPC_RGB;
    case MatrizColor::bt709: return AVCOL_SPC_BT709;
    case MatrizColor::bt601: return AVCOL_SPC_SMPTE170M;
    default: return AVCOL_SPC_UNSPECIFIED;
  }
}

}  // namespace

MarcoAV envolverEnAVFrame(std::shared_ptr<BufferPixeles> buffer) {
  if (!buffer) return nullptr;
  MarcoAV marco(av_frame_alloc());
  if (!marco) return nullptr;
  auto* opaco = new std::shared_ptr<BufferPixeles>(buffer);
  AVBufferRef* ref = av_buffer_create(buffer->datos(), buffer->bytes(), soltar, opaco, 0);
  // FFmpeg does not call soltar when it cannot create the reference, so the copy is deleted here.
  if (ref == nullptr) {
    delete opaco;
    return nullptr;
  }
  marco->buf[0] = ref;
  marco->format = buffer->formato() == FormatoPixel::bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_NV12;
  marco->width = buffer->ancho();
  marco->height = buffer->alto();
  for (int i = 0; i < buffer->planos(); ++i) {
    marco->data[i] = buffer->plano(i);
    marco->linesize[i] = static_cast<int>(buffer->paso(i));
  }
  const Colorimetria& c = buffer->colorimetria();
  marco->color_primaries = primarios(c.primarios);
  marco->color_trc = transferencia(c.transferencia);
  marco->colorspace = matriz(c.matriz);
  marco->color_range = c.rango == RangoColor::video ? AVCOL_RANGE_MPEG : AVCOL_RANGE_JPEG;
  return marco;
}

}  // namespace travia::plataforma

/*
 * Wraps libavcodec's send and receive calls to turn H.264 units into tightly packed YUV pictures.
 * crear opens the decoder with the avcC record; each decodificar then sends one unit and lets
 * recoger take out every picture that is ready. terminar comes last, since it puts the decoder
 * into draining mode, where it accepts no further units.
 */
#include "testing/encoding/DecodificadorH264.h"

#include <cstring>

#include "platform/video/PunterosAV.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/mem.h>
}

namespace travia::pruebas {

using plataforma::PunteroAV;

struct DecodificadorH264::Estado {
  PunteroAV<AVCodecContext> ctx;
  PunteroAV<AVFrame> marco;
  PunteroAV<AVPacket> paquete;
};

DecodificadorH264::DecodificadorH264(std::unique_ptr<Estado> estado) : estado_(std::move(estado)) {}
DecodificadorH264::~DecodificadorH264() = default;

std::unique_ptr<DecodificadorH264> DecodificadorH264::crear(std::span<const std::uint8_t> avcC) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (!codec || avcC.empty()) return nullptr;
  auto e = std::make_unique<Estado>();
  e->ctx.reset(avcodec_alloc_context3(codec));
  e->marco.reset(av_frame_alloc());
  e->paquete.reset(av_packet_alloc());
  if (!e->ctx || !e->marco || !e->paquete) return nullptr;
  // libavcodec frees extradata together with the context, so it must come from the av_ allocator.
  // The zeroed padding is there because its bit readers may read past the end of the data.
  e->ctx->extradata = static_cast<std::uint8_t*>(av_mallocz(avcC.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!e->ctx->extradata) return nullptr;
  std::memcpy(e->ctx->extradata, avcC.data(), avcC.size());
  e->ctx->extradata_size = static_cast<int>(avcC.size());
  e->ctx->thread_count = 1;
  if (avcodec_open2(e->ctx.get(), codec, nullptr) < 0) return nullptr;
  return std::unique_ptr<DecodificadorH264>(new DecodificadorH264(std::move(e)));
}

bool DecodificadorH264::recoger(std::vector<ImagenYUV>& imagenes) {
  auto& e = *estado_;
  while (true) {
    const int r = avcodec_receive_frame(e.ctx.get(), e.marco.get());
    // Neither code is an error: EAGAIN means the decoder needs another unit, EOF that draining is
    // complete.
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    if (e.marco->format != AV_PIX_FMT_YUV420P) return false;
    ImagenYUV img;
    img.ancho = e.marco->width;
    img.alto = e.marco->height;
    img.pts = e.marco->pts;
    // Decoder rows can be wider than the picture, so each is copied separately by linesize,
    // leaving no padding in the destination. Odd sizes round chroma up: 5x3 luma has 3x2 chroma
    // planes.
    auto copiar = [&](int plano, int w, int h, std::vector<std::uint8_t>& destino) {
      destino.resize(static_cast<std::size_t>(w) * h);
      for (int fila = 0; fila < h; ++fila) {
        std::memcpy(destino.data() + static_cast<std::size_t>(fila) * w,
                    e.marco->data[plano] + static_cast<std::ptrdiff_t>(fila) * e.marco->linesize[plano], w);
      }
    };
    copiar(0, img.ancho, img.alto, img.y);
    copiar(1, (img.ancho + 1) / 2, (img.alto + 1) / 2, img.u);
    copiar(2, (img.ancho + 1) / 2, (img.alto + 1) / 2, img.v);
    av_frame_unref(e.marco.get());
    imagenes.push_back(std::move(img));
  }
}

bool DecodificadorH264::decodificar(std::span<const std::uint8_t> unidad, std::int64_t pts,
                                    std::vector<ImagenYUV>& imagenes) {
  auto& e = *estado_;
  if (av_new_packet(e.paquete.get(), static_cast<int>(unidad.size())) < 0) return false;
  std::memcpy(e.paquete->data, unidad.data(), unidad.size());
  e.paquete->pts = pts;
  const int r = avcodec_send_packet(e.ctx.get(), e.paquete.get());
  // The decoder keeps its own reference to whatever it still needs, so the packet can be emptied
  // here for the next unit, even when sending failed.
  av_packet_unref(e.paquete.get());
  if (r < 0) return false;
  return recoger(imagenes);
}

bool DecodificadorH264::terminar(std::vector<ImagenYUV>& imagenes) {
  if (avcodec_send_packet(estado_->ctx.get(), nullptr) < 0) return false;
  return recoger(imagenes);
}

}  // namespace travia::pruebas

/*
 * Wraps libavcodec's AAC encoder behind a send and receive pair. crear checks the format, opens
 * the encoder and allocates one frame, which enviar refills for each block of samples. The caller
 * then calls recibir until it reports faltaEntrada, and at the end calls terminarEntrada and
 * drains until finDeFlujo. The encoder, frame, packet and running timestamp live in Estado, with
 * no locking around them.
 */
#include "platform/codec/ConvertidorAAC.h"

#include <algorithm>
#include <cstring>

#include "platform/video/PunterosAV.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace travia::plataforma {

struct ConvertidorAAC::Estado {
  PunteroAV<AVCodecContext> ctx;
  PunteroAV<AVFrame> marco;
  PunteroAV<AVPacket> paquete;
  std::int64_t pts = 0;
};

ConvertidorAAC::ConvertidorAAC(std::unique_ptr<Estado> estado) : estado_(std::move(estado)) {}
// Defined here, where Estado is complete, because unique_ptr needs the full type to delete it.
ConvertidorAAC::~ConvertidorAAC() = default;

std::expected<std::unique_ptr<ConvertidorAAC>, ConvertidorAAC::Fallo> ConvertidorAAC::crear(int frecuencia,
                                                                                            int canales,
                                                                                            std::int64_t bitrateBps) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec) return std::unexpected(Fallo::formatoAAC);
  if (frecuencia <= 0 || canales < 1 || canales > 2) return std::unexpected(Fallo::formatoPCM);
  bool planar = false;
  for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
    planar = planar || *f == AV_SAMPLE_FMT_FLTP;
  }
  // enviar copies one separate float plane per channel, so an encoder without planar float input
  // cannot be used.
  if (!planar) return std::unexpected(Fallo::formatoPCM);

  auto e = std::make_unique<Estado>();
  e->ctx.reset(avcodec_alloc_context3(codec));
  e->marco.reset(av_frame_alloc());
  e->paquete.reset(av_packet_alloc());
  if (!e->ctx || !e->marco || !e->paquete) return std::unexpected(Fallo::convertidor);
  e->ctx->sample_fmt = AV_SAMPLE_FMT_FLTP;
  e->ctx->sample_rate = frecuencia;
  av_channel_layout_default(&e->ctx->ch_layout, canales);
  e->ctx->bit_rate = bitrateBps;
  e->ctx->profile = FF_PROFILE_AAC_LOW;
  // One tick is one sample, which lets enviar count timestamps in samples.
  e->ctx->time_base = AVRational{1, frecuencia};
  if (avcodec_open2(e->ctx.get(), codec, nullptr) < 0) return std::unexpected(Fallo::convertidor);
  // The frame size is known only once the encoder is open. It must match because enviar copies
  // exactly kMuestrasPorPaquete samples per channel.
  if (e->ctx->frame_size != kMuestrasPorPaquete) return std::unexpected(Fallo::formatoAAC);

  e->marco->format = AV_SAMPLE_FMT_FLTP;
  e->marco->sample_rate = frecuencia;
  e->marco->nb_samples = kMuestrasPorPaquete;
  av_channel_layout_copy(&e->marco->ch_layout, &e->ctx->ch_layout);
  // Format, sample count and channel layout must be set first, as they decide the size and number
  // of planes allocated.
  if (av_frame_get_buffer(e->marco.get(), 0) < 0) return std::unexpected(Fallo::convertidor);
  return std::unique_ptr<ConvertidorAAC>(new ConvertidorAAC(std::move(e)));
}

std::int64_t ConvertidorAAC::bitrate() const { return estado_->ctx->bit_rate; }

int ConvertidorAAC::retardoMuestras() const { return estado_->ctx->initial_padding; }

int ConvertidorAAC::enviar(const float* l, const float* r) {
  auto& e = *estado_;
  // The encoder may still hold the previous frame's samples.
  if (int rc = av_frame_make_writable(e.marco.get()); rc < 0) return rc;
  const auto bytes = sizeof(float) * kMuestrasPorPaquete;
  std::memcpy(e.marco->data[0], l, bytes);
  if (e.ctx->ch_layout.nb_channels > 1) std::memcpy(e.marco->data[1], r, bytes);
  e.marco->pts = e.pts;
  // Timestamps run 0, 1024, 2048; at 48000 Hz each step is about 21.3 ms. The count moves on even
  // if the send below fails.
  e.pts += kMuestrasPorPaquete;
  return avcodec_send_frame(e.ctx.get(), e.marco.get());
}

// A null frame tells the encoder that input has ended and starts the drain.
int ConvertidorAAC::terminarEntrada() { return avcodec_send_frame(estado_->ctx.get(), nullptr); }

ConvertidorAAC::Recepcion ConvertidorAAC::recibir(std::vector<std::uint8_t>& datos) {
  auto& e = *estado_;
  const int rc = avcodec_receive_packet(e.ctx.get(), e.paquete.get());
  if (rc == AVERROR(EAGAIN)) return Recepcion::faltaEntrada;
  if (rc == AVERROR_EOF) return Recepcion::finDeFlujo;
  if (rc < 0) return Recepcion::error;
  // The bytes are copied out before the unref, which releases the packet's hold on them.
  datos.assign(e.paquete->data, e.paquete->data + e.paquete->size);
  av_packet_unref(e.paquete.get());
  return Recepcion::paquete;
}

}  // namespace travia::plataforma

/*
 * Converts a decoded FFmpeg frame into a BGRA or NV12 buffer of the same size. convertir first
 * makes sure that the pool and the swscale context match the frame, rebuilding either one only
 * when something it depends on has changed. It then takes a buffer, converts into its planes, and
 * finishes by premultiplying BGRA or by tagging NV12 with the matrix and range that were used. The
 * cached fields describe the current context, so they are written only after a new one has been
 * created.
 */
#include "platform/player/ConversorCuadros.h"

#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace travia::plataforma {

namespace {

// The YUVJ formats mean full range by themselves, so color_range is consulted only for the other
// formats.
bool esRangoCompleto(const AVFrame* m) {
  switch (m->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
      return true;
    default:
      return m->color_range == AVCOL_RANGE_JPEG;
  }
}

// A format without a descriptor counts as not RGB.
bool esRGB(int formato) {
  const auto* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(formato));
  return d != nullptr && (d->flags & AV_PIX_FMT_FLAG_RGB) != 0;
}

}  // namespace

void premultiplicarBGRA(BufferPixeles& buffer) {
  for (int y = 0; y < buffer.alto(); ++y) {
    std::uint8_t* fila = buffer.plano(0) + static_cast<std::size_t>(y) * buffer.paso(0);
    for (int x = 0; x < buffer.ancho(); ++x) {
      std::uint8_t* p = fila + 4 * x;
      const unsigned a = p[3];
      // An opaque pixel would come out unchanged, so the multiplications are skipped.
      if (a == 255) continue;
      // Adding 127 rounds to nearest: c = 201 with a = 128 gives (25728 + 127) / 255 = 101, where
      // plain division would give 100.
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * a + 127) / 255);
    }
  }
}

std::shared_ptr<BufferPixeles> ConversorCuadros::convertir(const AVFrame* m, FormatoCuadro formato, bool alfa) {
  if (m == nullptr || m->width <= 0 || m->height <= 0) return nullptr;
  const FormatoPixel destino = formato == FormatoCuadro::bgra ? FormatoPixel::bgra : FormatoPixel::nv12;
  const AVPixelFormat formatoDestino = formato == FormatoCuadro::bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_NV12;
  if (!pool_ || pool_->ancho() != m->width || pool_->alto() != m->height || pool_->formato() != destino) {
    pool_ = PoolBuffers::crear(m->width, m->height, destino);
    if (!pool_) return nullptr;
  }
  const bool completo = esRangoCompleto(m);
  // Any colorspace other than BT.709, untagged frames included, uses the BT.601 coefficients; the
  // NV12 tag below follows the same choice.
  const int espacio = m->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601;
  if (sws_ == nullptr || anchoSws_ != m->width || altoSws_ != m->height || formatoSws_ != m->format ||
      destinoSws_ != formatoDestino || espacioSws_ != espacio || rangoSws_ != static_cast<int>(completo)) {
    sws_.reset(sws_getContext(m->width, m->height, static_cast<AVPixelFormat>(m->format), m->width, m->height,
                              formatoDestino, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (sws_ == nullptr) return nullptr;
    const int* coef = sws_getCoefficients(espacio);
    // NV12 keeps the source's range (its tag says which); BGRA is full range.
    const int rangoDestino = formato == FormatoCuadro::bgra ? 1 : static_cast<int>(completo);
    // The last three arguments are neutral brightness, contrast and saturation, the latter two in
    // 16.16 fixed point, where 1 << 16 is 1.0.
    if (!esRGB(m->format))
      sws_setColorspaceDetails(sws_.get(), coef, static_cast<int>(completo), coef, rangoDestino, 0, 1 << 16, 1 << 16);
    anchoSws_ = m->width;
    altoSws_ = m->height;
    formatoSws_ = m->format;
    destinoSws_ = formatoDestino;
    espacioSws_ = espacio;
    rangoSws_ = static_cast<int>(completo);
  }
  std::shared_ptr<BufferPixeles> buffer = pool_->sacar();
  // When the pool yields nothing, a standalone buffer takes its place, so the frame is lost only
  // if that allocation fails too.
  if (!buffer) buffer = BufferPixeles::crear(m->width, m->height, destino);
  if (!buffer) return nullptr;
  std::uint8_t* planos[4] = {buffer->plano(0), buffer->planos() > 1 ? buffer->plano(1) : nullptr, nullptr, nullptr};
  int pasos[4] = {static_cast<int>(buffer->paso(0)), buffer->planos() > 1 ? static_cast<int>(buffer->paso(1)) : 0, 0, 0};
  // sws_scale returns the number of rows written; anything short of the full height counts as a
  // failure.
  if (sws_scale(sws_.get(), m->data, m->linesize, 0, m->height, planos, pasos) != m->height) return nullptr;
  if (destino == FormatoPixel::bgra && alfa) premultiplicarBGRA(*buffer);
  if (destino == FormatoPixel::nv12) {
    Colorimetria c = colorimetriaPorDefecto(FormatoPixel::nv12);
    c.matriz = espacio == SWS_CS_ITU709 ? MatrizColor::bt709 : MatrizColor::bt601;
    c.rango = completo ? RangoColor::completo : RangoColor::video;
    buffer->marcar(c);
  }
  return buffer;
}

}  // namespace travia::plataforma

/*
 * Checks, for both pixel formats, that a wrapped pool buffer shares its memory with the frame,
 * carries its colour tags, and goes back to the pool only with the last frame reference.
 */
#include "platform/video/MarcoAV.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/video/PoolBuffers.h"

namespace travia::plataforma {
namespace {

TEST(MarcoAV, EnvuelveSinCopiarConMarcasYDevuelveAlSoltarLaUltimaReferencia) {
  struct Caso {
    FormatoPixel formato;
    AVPixelFormat av;
    AVColorTransferCharacteristic trc;
    AVColorSpace espacio;
    AVColorRange rango;
  };
  const Caso casos[] = {
      {FormatoPixel::nv12, AV_PIX_FMT_NV12, AVCOL_TRC_BT709, AVCOL_SPC_BT709, AVCOL_RANGE_MPEG},
      {FormatoPixel::bgra, AV_PIX_FMT_BGRA, AVCOL_TRC_IEC61966_2_1, AVCOL_SPC_RGB, AVCOL_RANGE_JPEG},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(nombreFormatoPixel(c.formato));
    // A width of 34 is not a multiple of the alignment: calcularDisposicion pads NV12 rows to 64
    // bytes and BGRA rows from 136 to 192, so a linesize taken from the width would not match.
    auto pool = PoolBuffers::crear(34, 18, c.formato, 1);
    ASSERT_TRUE(pool);
    auto buffer = pool->sacar();
    ASSERT_TRUE(buffer);
    MarcoAV marco = envolverEnAVFrame(buffer);
    ASSERT_TRUE(marco);
    EXPECT_EQ(marco->format, c.av);
    EXPECT_EQ(marco->width, 34);
    EXPECT_EQ(marco->height, 18);
    for (int i = 0; i < buffer->planos(); ++i) {
      EXPECT_EQ(marco->data[i], buffer->plano(i));
      EXPECT_EQ(marco->linesize[i], static_cast<int>(buffer->paso(i)));
    }
    EXPECT_EQ(marco->color_primaries, AVCOL_PRI_BT709);
    EXPECT_EQ(marco->color_trc, c.trc);
    EXPECT_EQ(marco->colorspace, c.espacio);
    EXPECT_EQ(marco->color_range, c.rango);

    // An encoder keeps its own reference: the buffer stays out until it goes.
    AVFrame* copia = av_frame_clone(marco.get());
    ASSERT_NE(copia, nullptr);
    // Both holders go first, so that the clone alone accounts for the buffer still counted as in
    // use.
    buffer.reset();
    marco.reset();
    EXPECT_EQ(pool->enUso(), 1u);
    av_frame_free(&copia);
    EXPECT_EQ(pool->enUso(), 0u);
  }
}

}  // namespace
}  // namespace travia::plataforma

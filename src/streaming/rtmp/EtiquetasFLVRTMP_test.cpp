/*
 * Checks the FLV tag bodies byte by byte, so a change in header layout, flag values or byte order
 * shows up at once.
 */
#include "streaming/rtmp/EtiquetasFLVRTMP.h"

#include <gtest/gtest.h>

namespace travia {
namespace {

TEST(EtiquetasFLVRTMP, BytesExactos) {
  const Bytes d = {0x65, 0x88};
  struct Caso {
    const char* nombre;
    Bytes obtenido;
    Bytes esperado;
  };
  // The composition times test the 24-bit field: 67 is 0x43 in the last byte, and -40 must fill
  // the upper bytes with FF. The stereo row relies on the default argument, while the mono row
  // passes false.
  const Caso casos[] = {
      {"clave, composición 0", EtiquetasFLVRTMP::video(true, 1, 0, d), {0x17, 0x01, 0, 0, 0, 0x65, 0x88}},
      {"inter, composición 67", EtiquetasFLVRTMP::video(false, 1, 67, d), {0x27, 0x01, 0, 0, 0x43, 0x65, 0x88}},
      {"composición negativa", EtiquetasFLVRTMP::video(false, 1, -40, d), {0x27, 0x01, 0xFF, 0xFF, 0xD8, 0x65, 0x88}},
      {"cabecera de secuencia de vídeo", EtiquetasFLVRTMP::video(true, 0, 0, Bytes{0x01, 0x64}),
       {0x17, 0x00, 0, 0, 0, 0x01, 0x64}},
      {"cabecera AAC estéreo", EtiquetasFLVRTMP::audio(0, Bytes{0x11, 0x90}), {0xAF, 0x00, 0x11, 0x90}},
      {"trama AAC mono", EtiquetasFLVRTMP::audio(1, Bytes{0x21, 0x00}, false), {0xAE, 0x01, 0x21, 0x00}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(c.obtenido, c.esperado);
  }
}

}  // namespace
}  // namespace travia

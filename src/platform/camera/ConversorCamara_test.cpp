/*
 * Feeds made-up device frames to the converter and checks both the picture that comes out and the
 * moment the device memory goes back. Each frame's bytes are copied into a counting memory block,
 * wrapped as a raw frame whose release callback bumps the counter, and passed to a new converter.
 * A lent frame must leave the count at 0 until the picture is dropped; a copied, converted or
 * rejected one must show 1 as soon as the call returns.
 */
#include "platform/camera/ConversorCamara.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "testing/camera/BackendCamaraFalso.h"

namespace travia::plataforma {
namespace {

using pruebas::CuadroFalso;

// Device memory for one frame, aligned as a driver's pages are (or deliberately
// not), counting how often it is given back.
struct MemoriaDispositivo {
  std::uint8_t* base = nullptr;
  std::uint8_t* datos = nullptr;
  int devuelta = 0;
  MemoriaDispositivo(const std::vector<std::uint8_t>& bytes, std::size_t desfase) {
    // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 1536 bytes
    // shifted by 8 need 1544 and get 1600. Only `base` may be freed, since `datos` can point
    // inside the block.
    base = static_cast<std::uint8_t*>(std::aligned_alloc(64, (bytes.size() + desfase + 63) / 64 * 64));
    datos = base + desfase;
    std::memcpy(datos, bytes.data(), bytes.size());
  }
  ~MemoriaDispositivo() { std::free(base); }
  CuadroCrudoCamara crudo(const CuadroFalso& c) {
    // The callback captures `this`, so the memory must be declared before the picture that borrows
    // it and outlive it. A row step of 0 means packed rows.
    return {c.codigo, c.ancho, c.alto, 0, datos, c.bytes.size(), [this] { ++devuelta; }};
  }
};

// `x` counts bytes, not pixels: in the interleaved chroma plane an even x reads Cb and the odd one
// after it Cr.
int medio(const BufferPixeles& b, int plano, int x, int y) {
  return b.plano(plano)[static_cast<std::size_t>(y) * b.paso(plano) + static_cast<std::size_t>(x)];
}

TEST(ConversorCamara, NV12AlineadoSePrestaSinCopiaYVuelveAlSoltarseLaImagen) {
  const auto cuadro = pruebas::cuadroNV12(128, 16, 81, 90, 240);
  MemoriaDispositivo m(cuadro.bytes, 0);
  ConversorCamara conversor;
  auto buffer = conversor.convertir(m.crudo(cuadro), true);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->plano(0), m.datos);
  // Chroma follows the luma directly in the same device memory, 128 × 16 = 2048 bytes in.
  EXPECT_EQ(buffer->plano(1), m.datos + 128 * 16);
  EXPECT_EQ(buffer->colorimetria().matriz, MatrizColor::bt601);
  EXPECT_EQ(m.devuelta, 0);
  buffer.reset();
  EXPECT_EQ(m.devuelta, 1);
}

TEST(ConversorCamara, NV12QueNoPuedePrestarseSeCopiaYLaMemoriaVuelveEnseguida) {
  struct Caso {
    const char* nombre;
    int ancho;
    std::size_t desfase;
    bool prestar;
  };
  for (const auto& c : {Caso{"filas sin alinear", 40, 0, true}, Caso{"memoria sin alinear", 128, 8, true},
                        Caso{"préstamo no permitido", 128, 0, false}}) {
    SCOPED_TRACE(c.nombre);
    const auto cuadro = pruebas::cuadroNV12(c.ancho, 8, 81, 90, 240);
    MemoriaDispositivo m(cuadro.bytes, c.desfase);
    ConversorCamara conversor;
    auto buffer = conversor.convertir(m.crudo(cuadro), c.prestar);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(m.devuelta, 1);
    EXPECT_NE(buffer->plano(0), m.datos);
    // The last byte of the last row shows that the copy covered the full width and height,
    // whatever row step the new buffer has; 8 luma rows leave 4 of chroma, so row 3 is the last.
    EXPECT_EQ(medio(*buffer, 0, c.ancho - 1, 7), 81);
    EXPECT_EQ(medio(*buffer, 1, c.ancho - 2, 3), 90);
    EXPECT_EQ(medio(*buffer, 1, c.ancho - 1, 3), 240);
  }
}

TEST(ConversorCamara, YUYVYMJPEGLleganComoNV12ConSusColores) {
  struct Caso {
    const char* nombre;
    CuadroFalso cuadro;
    int y, cb, cr, tolerancia;
    RangoColor rango;
  };
  const auto rojo = pruebas::cuadroMJPEG(64, 48, "FF0000");
  ASSERT_FALSE(rojo.bytes.empty()) << "ffmpeg did not make the JPEG";
  // Full-range JPEG red: Y = 0.299 × 255.
  for (const auto& c : {Caso{"YUYV", pruebas::cuadroYUYV(64, 48, 81, 90, 240), 81, 90, 240, 1, RangoColor::video},
                        Caso{"MJPEG", rojo, 76, 85, 255, 4, RangoColor::completo}}) {
    SCOPED_TRACE(c.nombre);
    MemoriaDispositivo m(c.cuadro.bytes, 0);
    ConversorCamara conversor;
    auto buffer = conversor.convertir(m.crudo(c.cuadro), true);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(m.devuelta, 1);
    EXPECT_EQ(buffer->formato(), FormatoPixel::nv12);
    EXPECT_EQ(buffer->ancho(), 64);
    EXPECT_EQ(buffer->alto(), 48);
    EXPECT_EQ(buffer->colorimetria().rango, c.rango);
    // Chroma is halved in both directions, so luma (33, 20) shares the pair at bytes 32 and 33 of
    // chroma row 10.
    EXPECT_NEAR(medio(*buffer, 0, 33, 20), c.y, c.tolerancia);
    EXPECT_NEAR(medio(*buffer, 1, 32, 10), c.cb, c.tolerancia);
    EXPECT_NEAR(medio(*buffer, 1, 33, 10), c.cr, c.tolerancia);
  }
}

TEST(ConversorCamara, UnCuadroIlegibleNoDaImagenPeroDevuelveLaMemoria) {
  auto cortoYUYV = pruebas::cuadroYUYV(64, 48, 81, 90, 240);
  cortoYUYV.bytes.resize(cortoYUYV.bytes.size() / 2);
  auto cortoNV12 = pruebas::cuadroNV12(64, 48, 81, 90, 240);
  // Keeps the 3072 luma bytes and drops all the chroma; a whole frame takes 4608.
  cortoNV12.bytes.resize(64 * 48);
  auto jpegRoto = pruebas::cuadroMJPEG(64, 48, "00FF00");
  ASSERT_FALSE(jpegRoto.bytes.empty());
  jpegRoto.bytes.resize(jpegRoto.bytes.size() / 3);
  auto basura = CuadroFalso{static_cast<std::uint32_t>(CodigoCamara::mjpeg), 64, 48, std::vector<std::uint8_t>(500, 0x5a)};
  auto otroTamano = pruebas::cuadroMJPEG(32, 32, "00FF00");
  // The JPEG itself is intact, but its 32 × 32 picture contradicts the announced size.
  otroTamano.ancho = 64;
  otroTamano.alto = 48;
  auto desconocido = pruebas::cuadroYUYV(64, 48, 1, 2, 3);
  desconocido.codigo = 0x34424752;  // 'RGB4'
  int k = 0;
  for (const auto& cuadro : {cortoYUYV, cortoNV12, jpegRoto, basura, otroTamano, desconocido}) {
    SCOPED_TRACE(k++);
    MemoriaDispositivo m(cuadro.bytes.empty() ? std::vector<std::uint8_t>(1) : cuadro.bytes, 0);
    ConversorCamara conversor;
    EXPECT_FALSE(conversor.convertir(m.crudo(cuadro), true));
    EXPECT_EQ(m.devuelta, 1);
  }
}

}  // namespace
}  // namespace travia::plataforma

/*
 * Compares both filters with expected pixels worked out in the tests themselves: a direct 3 × 3
 * sum for the sharpening, a flat colour that must survive every mode, and the cell centres for the
 * pixelating. Filters are created from settings, applied to a small generated picture and rendered
 * to a BGRA buffer for reading. Settings that should do nothing are checked by image identity
 * instead of by pixels.
 */
#include "compositor/filters/FiltrosNitidezDesenfoque.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "testing/compositor/FiltrosPrueba.h"

namespace travia {
namespace {

using plataforma::Imagen;
using plataforma::Rect;

// Width and height differ, so swapped axes would show, and 50 is no multiple of the 20-pixel cells
// used below, which leaves a cut cell at the right edge.
constexpr int W = 50, H = 40;

// A picture with detail everywhere: byte value v(x, y, channel), row 0 at the
// top as buffers store it.
int valor(int x, int fila, int c) { return (x * 37 + fila * 91 + c * 53 + (x * fila) % 17) % 256; }

Imagen detalle() {
  return Imagen::desdeBuffer(pruebas::bufferBGRA(W, H, [](int x, int fila) {
    return pruebas::Bgra8{static_cast<std::uint8_t>(valor(x, fila, 0)), static_cast<std::uint8_t>(valor(x, fila, 1)),
                          static_cast<std::uint8_t>(valor(x, fila, 2)), 255};
  }));
}

TEST(FiltroNitidez, ConvolucionConBordesRepetidos) {
  struct Caso {
    double nitidez;
    double x;  // the weight actually used
  };
  // The last case asks for 5 and expects the result of 1, the upper limit aplicar puts on the
  // strength.
  const Caso casos[] = {{0.08, 0.08}, {0.5, 0.5}, {5, 1}};
  auto ctx = pruebas::contextoFiltro();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nitidez);
    auto f = ConAjustesComposicion::crear<FiltroNitidez>({{"sharpness", ValorAjuste::numero(c.nitidez)}});
    const Imagen r = f->aplicar(detalle(), ctx);
    ASSERT_EQ(r.extension(), Rect(0, 0, W, H));
    auto b = pruebas::renderBGRA(r, W, H);
    for (int fila = 0; fila < H; ++fila)
      for (int x = 0; x < W; ++x)
        for (int ch = 0; ch < 3; ++ch) {
          // The loop below subtracts all nine pixels, the centre included, so the centre starts at
          // 1 + 9x and ends with the kernel's 1 + 8x.
          double s = (1 + 9 * c.x) * valor(x, fila, ch);
          // Clamping the coordinates repeats the border pixels, matching what the filter does
          // before it convolves.
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
              s -= c.x * valor(std::clamp(x + dx, 0, W - 1), std::clamp(fila + dy, 0, H - 1), ch);
          const double esperado = std::clamp(s, 0.0, 255.0);
          // The generated rows count from the top while the rendered pixels are read from the
          // bottom, hence the flipped row. The tolerance of 1 absorbs rounding to bytes.
          ASSERT_NEAR(pruebas::pixel(*b, x, H - 1 - fila)[ch], esperado, 1) << x << "," << fila;
        }
  }
  for (double nada : {0.0, -1.0}) {
    auto f = ConAjustesComposicion::crear<FiltroNitidez>({{"sharpness", ValorAjuste::numero(nada)}});
    const Imagen e = detalle();
    // Identity, not equal pixels: the early return must hand back the same image without building
    // an operation.
    EXPECT_TRUE(f->aplicar(e, ctx).mismaQue(e));
  }
}

TEST(FiltrosNitidezDesenfoque, UnaImagenUniformeNoCambiaYConservaSuExtension) {
  struct Caso {
    const char* nombre;
    std::shared_ptr<FiltroVideoComposicion> filtro;
  };
  // Radii reach 100, more than the picture's 50 × 40, so the blur depends heavily on the repeated
  // edges.
  const Caso casos[] = {
      {"nitidez", ConAjustesComposicion::crear<FiltroNitidez>({{"sharpness", ValorAjuste::numero(1)}})},
      {"gaussiano", ConAjustesComposicion::crear<FiltroDesenfoqueVideo>({{"radio", ValorAjuste::numero(100)}})},
      {"caja", ConAjustesComposicion::crear<FiltroDesenfoqueVideo>(
                   {{"tipo", ValorAjuste::texto("caja")}, {"radio", ValorAjuste::numero(12)}})},
      {"pixelado", ConAjustesComposicion::crear<FiltroDesenfoqueVideo>(
                       {{"tipo", ValorAjuste::texto("pixelado")}, {"radio", ValorAjuste::numero(20)}})},
      {"otro tipo es gaussiano", ConAjustesComposicion::crear<FiltroDesenfoqueVideo>(
                                     {{"tipo", ValorAjuste::texto("x")}, {"radio", ValorAjuste::numero(3)}})},
  };
  auto ctx = pruebas::contextoFiltro();
  const Imagen e = pruebas::uniforme(W, H, 90, 180, 30);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const Imagen r = c.filtro->aplicar(e, ctx);
    ASSERT_EQ(r.extension(), e.extension());
    // One pixel of margin so a result that grew or faded at the borders shows.
    auto b = pruebas::renderBGRA(r.trasladada(1, 1), W + 2, H + 2);
    for (int y = 0; y < H + 2; ++y)
      for (int x = 0; x < W + 2; ++x) {
        // After the shift by (1, 1) the picture covers 1…W and 1…H; the ring around it must stay
        // fully transparent.
        const bool dentro = x >= 1 && x <= W && y >= 1 && y <= H;
        const std::array<int, 4> esperado = dentro ? std::array<int, 4>{90, 180, 30, 255} : std::array<int, 4>{0, 0, 0, 0};
        ASSERT_EQ(pruebas::rgbaRecto(*b, x, y), esperado) << x << "," << y;
      }
  }
}

TEST(FiltroDesenfoqueVideo, RadioCeroDejaLaImagenYElPixeladoSeAnclaAbajoALaIzquierda) {
  auto ctx = pruebas::contextoFiltro();
  const Imagen e = detalle();
  for (const char* tipo : {"gaussiano", "caja", "pixelado"}) {
    auto f = ConAjustesComposicion::crear<FiltroDesenfoqueVideo>(
        {{"tipo", ValorAjuste::texto(tipo)}, {"radio", ValorAjuste::numero(0)}});
    EXPECT_TRUE(f->aplicar(e, ctx).mismaQue(e)) << tipo;
  }
  // A radius of 0.5 passes the zero check and is then raised to cells of 1 pixel.
  auto fino = ConAjustesComposicion::crear<FiltroDesenfoqueVideo>(
      {{"tipo", ValorAjuste::texto("pixelado")}, {"radio", ValorAjuste::numero(0.5)}});
  auto antes = pruebas::renderBGRA(e, W, H);
  auto igual = pruebas::renderBGRA(fino->aplicar(e, ctx), W, H);
  EXPECT_EQ(std::memcmp(antes->datos(), igual->datos(), antes->bytes()), 0) << "cells of one pixel change nothing";

  auto f = ConAjustesComposicion::crear<FiltroDesenfoqueVideo>(
      {{"tipo", ValorAjuste::texto("pixelado")}, {"radio", ValorAjuste::numero(20)}});
  auto b = pruebas::renderBGRA(f->aplicar(e, ctx), W, H);
  // Each 20-pixel cell counted from the bottom-left corner takes the pixel at
  // its centre; centres beyond the picture repeat its edge.
  auto centro = [](int v, int limite) { return std::min(v / 20 * 20 + 10, limite - 1); };
  // For x = 45 the cell starts at 40 and its centre, 50, lies outside, so column 49 is expected.
  // Vertically the cells fit exactly, with centres at 10 and 30.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      ASSERT_EQ(pruebas::pixel(*b, x, y), pruebas::pixel(*antes, centro(x, W), centro(y, H))) << x << "," << y;
}

}  // namespace
}  // namespace travia

#include "platform/image/Renderizador.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "platform/video/PoolBuffers.h"
#include "testing/image/ImagenesPrueba.h"

namespace travia::plataforma {
namespace {

using pruebas::Bgra8;
using pruebas::bufferBGRA;
using pruebas::bytesVisibles;
using pruebas::pixel;

TEST(Renderizador, EscribeCadaPixelAunEnUnBufferReciclado) {
  for (FormatoPixel f : {FormatoPixel::bgra, FormatoPixel::nv12}) {
    SCOPED_TRACE(nombreFormatoPixel(f));
    auto pool = PoolBuffers::crear(64, 36, f, 1);
    // A frame that fills the buffer, then released back to the pool.
    const Imagen grande = Imagen::color({0, 1, 0, 1}).recortada(Rect(-20, -20, 200, 200));
    {
      auto b = pool->sacar();
      ASSERT_TRUE(renderizar(grande, *b));
    }
    auto b = pool->sacar();
    // A small picture: everything outside it must be cleared, not left green.
    const Imagen pequena = Imagen::color({1, 1, 1, 1}).recortada(Rect(2, 3, 10, 4));
    ASSERT_TRUE(renderizar(pequena, *b));
    for (int y = 0; y < 36; ++y) {
      for (int x = 0; x < 64; ++x) {
        const bool dentro = x >= 2 && x < 12 && y >= 3 && y < 7;
        const int fila = 35 - y;
        if (f == FormatoPixel::bgra) {
          ASSERT_EQ(pixel(*b, x, y), dentro ? (Bgra8{255, 255, 255, 255}) : (Bgra8{0, 0, 0, 0})) << x << "," << y;
        } else {
          ASSERT_EQ(b->plano(0)[fila * b->paso(0) + x], dentro ? 235 : 16) << x << "," << y;
        }
      }
    }
    if (f == FormatoPixel::nv12) {
      EXPECT_EQ(b->plano(1)[17 * b->paso(1) + 40], 128);  // chroma of a cleared area is neutral
      EXPECT_EQ(b->plano(1)[17 * b->paso(1) + 41], 128);
    }
  }
  // A picture larger than the buffer gives exactly its (0, 0, w, h) part.
  auto fuente = bufferBGRA(50, 40, [](int x, int f) { return Bgra8{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(f), 9, 255}; });
  auto b = pruebas::renderBGRA(Imagen::desdeBuffer(fuente).trasladada(-5, -7), 30, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(pixel(*b, x, y), pixel(*fuente, x + 5, y + 7));
}

TEST(Renderizador, NV12SegunLosValoresDeReferencia) {
  struct Caso {
    const char* nombre;
    Bgra8 bgra;
    int y, cb, cr;
  };
  const Caso casos[] = {
      {"blanco", {255, 255, 255, 255}, 235, 128, 128},
      {"negro", {0, 0, 0, 255}, 16, 128, 128},
      {"rojo", {0, 0, 255, 255}, 63, 102, 240},
      {"verde", {0, 255, 0, 255}, 173, 42, 26},
      {"azul", {255, 0, 0, 255}, 32, 240, 118},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto fuente = bufferBGRA(6, 4, [&](int, int) { return c.bgra; });
    auto renderizado = BufferPixeles::crear(6, 4, FormatoPixel::nv12);
    auto convertido = BufferPixeles::crear(6, 4, FormatoPixel::nv12);
    ASSERT_TRUE(renderizar(Imagen::desdeBuffer(fuente), *renderizado));
    ASSERT_TRUE(convertirBGRAaNV12(*fuente, *convertido));
    for (const auto* b : {renderizado.get(), convertido.get()}) {
      EXPECT_NEAR(b->plano(0)[b->paso(0) + 5], c.y, 1);
      EXPECT_NEAR(b->plano(1)[b->paso(1) + 2], c.cb, 1);
      EXPECT_NEAR(b->plano(1)[b->paso(1) + 3], c.cr, 1);
    }
  }
}

TEST(Renderizador, NV12CoincideConLibswscaleEnUnDegradado) {
  constexpr int W = 96, H = 64;
  // Smooth gradients in every channel: swscale's chroma filter and our 2×2
  // average agree there within rounding.
  auto fuente = bufferBGRA(W, H, [](int x, int f) {
    return Bgra8{static_cast<std::uint8_t>(255 * x / (W - 1)), static_cast<std::uint8_t>(255 * f / (H - 1)),
                 static_cast<std::uint8_t>(255 - (x + f)), 255};
  });
  SwsContext* sws = sws_getContext(W, H, AV_PIX_FMT_BGRA, W, H, AV_PIX_FMT_NV12, SWS_BILINEAR | SWS_ACCURATE_RND |
                                   SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
  ASSERT_NE(sws, nullptr);
  const int* tabla = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(sws, tabla, 1, tabla, 0, 0, 1 << 16, 1 << 16);
  std::vector<std::uint8_t> y(W * H), uv(W * H / 2);
  const std::uint8_t* src[] = {fuente->plano(0)};
  const int srcPaso[] = {static_cast<int>(fuente->paso(0))};
  std::uint8_t* dst[] = {y.data(), uv.data()};
  const int dstPaso[] = {W, W};
  sws_scale(sws, src, srcPaso, 0, H, dst, dstPaso);
  sws_freeContext(sws);

  auto renderizado = BufferPixeles::crear(W, H, FormatoPixel::nv12);
  auto convertido = BufferPixeles::crear(W, H, FormatoPixel::nv12);
  ASSERT_TRUE(renderizar(Imagen::desdeBuffer(fuente), *renderizado));
  ASSERT_TRUE(convertirBGRAaNV12(*fuente, *convertido));
  for (const auto* b : {renderizado.get(), convertido.get()}) {
    SCOPED_TRACE(b == renderizado.get() ? "render" : "conversión directa");
    int peor = 0;
    for (int f = 0; f < H; ++f)
      for (int x = 0; x < W; ++x) peor = std::max(peor, std::abs(b->plano(0)[f * b->paso(0) + x] - y[f * W + x]));
    EXPECT_LE(peor, 1) << "luma";
    // Chroma away from the border, where swscale's filter reaches past the edge.
    for (int f = 1; f < H / 2 - 1; ++f)
      for (int x = 2; x < W - 2; ++x) peor = std::max(peor, std::abs(b->plano(1)[f * b->paso(1) + x] - uv[f * W + x]));
    EXPECT_LE(peor, 1);
  }
}

// A row is converted sixteen (with AVX2) or eight pixels at a time with the
// remainder one by one: a pixel must give the same bytes whichever step it
// falls to, so each slice starting at an even column converts exactly like
// the whole frame, and so does the form without AVX2.
TEST(Renderizador, NV12DirectoIgualEnCadaColumnaSeaCualSeaElCorte) {
  constexpr int W = 29, H = 5;  // odd width and height: a lone last column and row
  auto fuente = BufferPixeles::crear(W, H, FormatoPixel::bgra);
  for (int f = 0; f < H; ++f) {
    for (int x = 0; x < 4 * W; ++x) {
      // Extremes as well as mid values, so saturation of either chroma shows.
      const int v = (x * 73 + f * 151) ^ (x * f);
      fuente->plano(0)[f * fuente->paso(0) + x] = static_cast<std::uint8_t>(v % 7 == 0 ? 0 : v % 5 == 0 ? 255 : v);
    }
  }
  auto entero = BufferPixeles::crear(W, H, FormatoPixel::nv12);
  ASSERT_TRUE(convertirBGRAaNV12(*fuente, *entero));
  auto base = BufferPixeles::crear(W, H, FormatoPixel::nv12);
  ASSERT_TRUE(convertirBGRAaNV12(*fuente, *base, {.sinAvx2 = true}));
  EXPECT_TRUE(bytesVisibles(*base) == bytesVisibles(*entero)) << "AVX2 y la forma base difieren";
  for (int desde = 2; desde < W; desde += 2) {
    SCOPED_TRACE(testing::Message() << "desde la columna " << desde);
    const int w = W - desde;
    auto corte = BufferPixeles::crear(w, H, FormatoPixel::bgra);
    for (int f = 0; f < H; ++f)
      std::memcpy(corte->plano(0) + f * corte->paso(0), fuente->plano(0) + f * fuente->paso(0) + 4 * desde, 4u * w);
    auto nv = BufferPixeles::crear(w, H, FormatoPixel::nv12);
    ASSERT_TRUE(convertirBGRAaNV12(*corte, *nv));
    for (int f = 0; f < H; ++f)
      for (int x = 0; x < w; ++x)
        ASSERT_EQ(nv->plano(0)[f * nv->paso(0) + x], entero->plano(0)[f * entero->paso(0) + desde + x]) << x << "," << f;
    for (int f = 0; f < (H + 1) / 2; ++f)
      for (int x = 0; x < (w + 1) / 2 * 2; ++x)
        ASSERT_EQ(nv->plano(1)[f * nv->paso(1) + x], entero->plano(1)[f * entero->paso(1) + desde + x]) << x << "," << f;
  }
}

Imagen conOpacidad(const Imagen& capa, const Imagen& fondo) {
  static const auto mitad = std::make_shared<KernelColor>(KernelColor{
      "mitad", [](std::span<const float* const> e, float* s, int n, std::span<const float>) {
        for (int i = 0; i < 4 * n; ++i) s[i] = e[0][i] * 0.5f;
      }});
  return Imagen::aplicar(mitad, capa.extension(), {capa}, {}).sobre(fondo);
}

// Tiles that show one buffer untouched are copied as bytes; the result must
// be what the float path gives, which a pass-through kernel forces.
TEST(Renderizador, TeselasDeUnBufferIntactoIgualQueLaRutaGeneral) {
  static const auto igual = std::make_shared<KernelColor>(KernelColor{
      "igual", [](std::span<const float* const> e, float* s, int n, std::span<const float>) {
        std::memcpy(s, e[0], sizeof(float) * 4 * n);
      }});
  auto porLaRutaGeneral = [](const Imagen& i) { return Imagen::aplicar(igual, i.extension(), {i}, {}); };
  // Every byte value in every channel, alpha included.
  auto bytes = bufferBGRA(40, 30, [](int x, int f) {
    return Bgra8{static_cast<std::uint8_t>(x * 7 + f), static_cast<std::uint8_t>(x * 13 + f * 3),
                 static_cast<std::uint8_t>(x + f * 11), static_cast<std::uint8_t>(255 - x * f)};
  });
  auto opaco = bufferBGRA(24, 16, [](int x, int f) {
    return Bgra8{static_cast<std::uint8_t>(x * 10), static_cast<std::uint8_t>(f * 15), 77, 255};
  });
  auto anchoOpaco = bufferBGRA(200, 26, [](int x, int f) {
    return Bgra8{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(f * 9), static_cast<std::uint8_t>(x ^ f), 255};
  });
  const Imagen suelto = Imagen::desdeBuffer(bytes);
  const Imagen ancho = Imagen::desdeBuffer(anchoOpaco, true);
  const Imagen cubre = Imagen::desdeBuffer(opaco, true);
  const Imagen fondo = Imagen::color({0.2f, 0.4f, 0.6f, 1});
  struct Caso {
    const char* nombre;
    Imagen receta;
  };
  const Caso casos[] = {
      {"buffer solo", suelto},
      {"trasladado en parte fuera", suelto.trasladada(-5, 7)},
      {"recorte fraccionario", suelto.recortada(Rect(3.4, 2.6, 20.2, 17.5))},
      {"opaco sobre un color", cubre.trasladada(9, 4).sobre(fondo)},
      {"translúcido sobre un color", suelto.trasladada(2, 3).sobre(fondo)},
      {"capa pequeña sobre un buffer", cubre.recortada(Rect(0, 0, 6, 5)).trasladada(20, 12).sobre(suelto)},
      {"dos copias lado a lado", cubre.trasladada(-10, 0).sobre(cubre.trasladada(14, 0)).recortada(Rect(0, 0, 24, 16))},
      // Wider than a piece the renderer copies: the seam falls inside a tile.
      {"costura de una capa ancha", ancho.trasladada(-93, 0).sobre(ancho.trasladada(107, 0)).recortada(Rect(0, 0, 200, 26))},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    for (const auto& [tw, th] : {std::pair{8, 4}, std::pair{5, 3}, std::pair{512, 32}}) {
      SCOPED_TRACE(testing::Message() << "tesela " << tw << "x" << th);
      auto rapida = BufferPixeles::crear(220, 26, FormatoPixel::bgra);
      auto general = BufferPixeles::crear(220, 26, FormatoPixel::bgra);
      // A recycled buffer holds old frames: a pixel left unwritten must show.
      std::memset(rapida->datos(), 0xA5, rapida->bytes());
      ASSERT_TRUE(renderizar(c.receta, *rapida, {.anchoTesela = tw, .altoTesela = th}));
      ASSERT_TRUE(renderizar(porLaRutaGeneral(c.receta), *general, {.anchoTesela = tw, .altoTesela = th}));
      EXPECT_TRUE(bytesVisibles(*rapida) == bytesVisibles(*general));
    }
  }
}

// A recipe that goes through every kind of node.
Imagen recetaCompleta(int w, int h) {
  auto capa = bufferBGRA(37, 23, [](int x, int f) {
    return Bgra8{static_cast<std::uint8_t>(7 * x), static_cast<std::uint8_t>(11 * f), static_cast<std::uint8_t>(x * f), 200};
  });
  const Imagen c = Imagen::desdeBuffer(capa);
  auto nv = BufferPixeles::crear(40, 30, FormatoPixel::nv12);
  for (std::size_t i = 0; i < nv->bytes(); ++i) nv->datos()[i] = static_cast<std::uint8_t>(i * 37);
  const Imagen fondo = Imagen::color({0.1f, 0.2f, 0.3f, 1});
  Imagen r = Imagen::desdeBuffer(nv).transformada(Transformacion::escala(w / 40.0, h / 30.0)).sobre(fondo);
  r = c.transformada(Transformacion::rotacion(0.3).seguidaDe(Transformacion::traslacion(w / 3.0, 5))).sobre(r);
  r = Imagen::mezclar(ModoMezcla::pantalla, c.escaladaLanczos(1.9, 1.1).trasladada(7, 9), r);
  r = c.desenfoqueGaussiano(3.5).trasladada(w / 2.0, h / 2.0).sobre(r);
  r = conOpacidad(c.desenfoqueGaussiano(12).trasladada(20, h / 3.0), r);
  // Wide ones run on a coarser grid: on the picture's own edges and on a finite one.
  r = conOpacidad(c.fijadaAExtension().desenfoqueGaussiano(40).recortada(Rect(w / 2.0, 0, w / 2.0, h / 2.0)), r);
  r = c.desenfoqueGaussiano(30).trasladada(w / 4.0, h / 2.0).sobre(r);
  r = c.enMosaico().recortada(Rect(0, 0, w / 4.0, h / 3.0)).convolucion3x3({0, -1, 0, -1, 5, -1, 0, -1, 0}, 0).sobre(r);
  r = Imagen::disolver(r, c.pixelada(5).escaladaBicubica(2).trasladada(w - 60.0, 2), 0.3);
  r = c.fijadaAExtension().desenfoqueCaja(4).recortada(Rect(w - 30, h - 20, 30, 20)).sobre(r);
  return r;
}

TEST(Renderizador, MismosBytesConCualquierTeselaYNumeroDeHilos) {
  constexpr int W = 203, H = 118;  // odd width: tiles at the right edge are partial
  const Imagen receta = recetaCompleta(W, H);
  PoolTrabajadores pool(3);
  for (FormatoPixel f : {FormatoPixel::bgra, FormatoPixel::nv12}) {
    SCOPED_TRACE(nombreFormatoPixel(f));
    auto referencia = BufferPixeles::crear(W, H, f);
    ASSERT_TRUE(renderizar(receta, *referencia, {.hilos = 1, .anchoTesela = W, .altoTesela = H, .pool = &pool}));
    const auto esperado = bytesVisibles(*referencia);
    struct Caso {
      int hilos, ancho, alto;
    };
    for (const Caso& c : {Caso{4, 17, 13}, Caso{4, 64, 64}, Caso{2, 128, 128}, Caso{4, 512, 512}, Caso{3, 64, 8}}) {
      SCOPED_TRACE(testing::Message() << c.hilos << " hilos, tesela " << c.ancho << "x" << c.alto);
      auto b = BufferPixeles::crear(W, H, f);
      ASSERT_TRUE(renderizar(receta, *b, {.hilos = c.hilos, .anchoTesela = c.ancho, .altoTesela = c.alto, .pool = &pool}));
      EXPECT_TRUE(bytesVisibles(*b) == esperado);
    }
  }
}

// Catches a lost wake-up or a job freed while helpers still use it when both
// canvases render through the shared pool at once.
TEST(Renderizador, DosLlamadasConcurrentesEnElPoolCompartido) {
  const Imagen receta = recetaCompleta(160, 90);
  auto referencia = BufferPixeles::crear(160, 90, FormatoPixel::bgra);
  renderizar(receta, *referencia, {.hilos = 1});
  const auto esperado = bytesVisibles(*referencia);
  auto lanzar = [&] {
    return std::async(std::launch::async, [&] {
      bool iguales = true;
      auto b = BufferPixeles::crear(160, 90, FormatoPixel::bgra);
      for (int i = 0; i < 20; ++i) {
        renderizar(receta, *b, {.anchoTesela = 32, .altoTesela = 16});
        iguales = iguales && bytesVisibles(*b) == esperado;
      }
      return iguales;
    });
  };
  auto a = lanzar();
  auto b = lanzar();
  ASSERT_EQ(a.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  ASSERT_EQ(b.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_TRUE(a.get());
  EXPECT_TRUE(b.get());
}

}  // namespace
}  // namespace travia::plataforma

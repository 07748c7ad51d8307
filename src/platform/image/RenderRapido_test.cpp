/*
 * Checks the fixed-point path against the float path, pixel by pixel, over a list of layer stacks
 * built for a given canvas size. The scenes come from small synthetic buffers whose pixels follow
 * from their coordinates, so a run is repeatable. Most tests walk that list: one bounds the
 * difference from the float path, one varies tiles, threads and vector width, and one compares a
 * joint BGRA and NV12 render with a separate conversion. The others check exact results for
 * transparent and opaque layers, and recipes that have no fixed-point form at all.
 */
#include "platform/image/RenderRapido.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/image/Renderizador.h"
#include "testing/image/ImagenesPrueba.h"

namespace travia::plataforma {
namespace {

using pruebas::Bgra8;
using pruebas::bufferBGRA;
using pruebas::bytesVisibles;
using pruebas::maximaDiferencia;

// Tests pass `{}` for the path the renderer chooses itself and set `soloFlotante` to force the
// float one.
std::vector<std::uint8_t> render(const Imagen& im, int w, int h, FormatoPixel f, const OpcionesRender& o) {
  return pruebas::bytesRenderizados(im, w, h, f, o);
}

// Sharp edges, every alpha value and colours at their alpha (premultiplied).
std::shared_ptr<BufferPixeles> patron(int w, int h, bool alfa) {
  return bufferBGRA(w, h, [=](int x, int f) {
    const int a = alfa ? (x * 37 + f * 11) % 256 : 255;
    // The product is taken before the division, so a colour never exceeds its alpha: v = 200 at a
    // = 37 gives 7400 / 255 = 29. At a = 255 the value comes through unchanged.
    auto c = [&](int v) { return static_cast<std::uint8_t>(v % 256 * a / 255); };
    // The first channel jumps by 200 (mod 256) every three rows: at x = 0 it is 0 in rows 0 to 2,
    // 200 in rows 3 to 5 and 144 in rows 6 to 8. Scaling therefore meets hard horizontal edges.
    return Bgra8{c(x * 29 + (f / 3) * 200), c(f * 17 + x * x), c((x ^ f) * 5), static_cast<std::uint8_t>(a)};
  });
}

// The count of float layers is compared exactly, so an entry that leaves it out asserts that none
// of its layers falls back. A change that moves a layer from one path to the other fails even when
// the pixels still agree.
struct Escena {
  const char* nombre;
  Imagen receta;
  int maxima;  // largest difference from the float path allowed, in steps
  int flotantes = 0;  // layers left to the float nodes
};

// Two copies side by side shifted by d, cut to one: a picture made of two
// buffers, as a sliding pattern is.
Imagen deslizada(const Imagen& im, int d) {
  const double w = im.extension().ancho();
  // For a picture starting at x = 0 the seam falls at w − d. With w = 160 and d = 13, columns 0 to
  // 146 show the picture's columns 13 to 159, and columns 147 to 159 show its columns 0 to 12.
  return im.trasladada(w - d, 0).sobre(im.trasladada(-d, 0)).recortada(im.extension());
}

std::vector<Escena> escenas(int W, int H) {
  // The second argument marks the buffer as opaque, which holds because the pattern without alpha
  // has 255 in each pixel. `media` is just as opaque but goes unmarked, so both kinds are drawn.
  const Imagen completa = Imagen::desdeBuffer(patron(W, H, false), true);
  const Imagen media = Imagen::desdeBuffer(patron(W * 2 / 3, H * 2 / 3, false));
  const Imagen translucida = Imagen::desdeBuffer(patron(40, 30, true));
  const Imagen fondo = Imagen::color({0.1f, 0.2f, 0.4f, 1}).recortada(Rect(0, 0, W, H));
  Imagen referencia = completa.sobre(fondo);
  // The integer sizes keep the scaled layer from covering the canvas exactly. At 160x90 the buffer
  // is 106x60 and grows to 159x90, leaving the last column to the layers below; at 61x35 it is
  // 40x23 and grows to 60x34.5, which ends inside a row.
  referencia = media.transformada(Transformacion::escala(1.5, 1.5)).sobre(referencia);
  referencia = translucida.trasladada(10, 20).sobre(referencia);
  Imagen muchas = fondo;
  // The copies run from (0, 0) to (33, 22), so the pixels with x from 33 to 39 and y from 22 to 29
  // lie under all twelve. Rounding errors that add up from blend to blend would show there first.
  for (int i = 0; i < 12; ++i) muchas = translucida.trasladada(3 * i, 2 * i).sobre(muchas);
  // A nested scene as a scene composes it: its background, a layer, its size.
  const Rect superficie(0, 0, 48, 28);
  // The translucent layer spans x from −6 to 34 and y from 2 to 32, so the final crop to 48x28
  // really cuts it on the left and at the bottom.
  const Imagen anidada = Imagen::desdeBuffer(patron(20, 12, false), true).trasladada(9, 5)
                             .sobre(translucida.trasladada(-6, 2))
                             .sobre(Imagen::color({0, 0.4f, 0, 1}).recortada(superficie))
                             .recortada(superficie);
  // There is no background here, so the stack can have empty corners: on the 61x35 canvas `media`
  // ends at 40x23 while the translucent layer reaches 45x35.
  const Imagen pila = translucida.trasladada(5, 5).sobre(media);
  // Other tests take the reference scene by index 0, so it has to stay first.
  return {
      {"escena de referencia", referencia, 1},
      {"capas sin marcar como opacas", media.transformada(Transformacion::escala(1.5, 1.5)).sobre(
                                            Imagen::desdeBuffer(patron(W, H, false)).sobre(fondo)), 1},
      {"opacidad sobre una escala y una copia",
       translucida.conOpacidad(0.37).trasladada(5, 3).sobre(
           media.transformada(Transformacion::escala(1.3, 1.7)).conOpacidad(0.6).sobre(fondo)), 1},
      {"escala al más cercano", translucida.conMuestreo(Muestreo::cercano).transformada(Transformacion::escala(2.5, 1.5)).sobre(fondo), 1},
      {"reducción", completa.transformada(Transformacion::escala(0.4, 0.55)).sobre(fondo), 1},
      {"volteada y trasladada",
       translucida.transformada(Transformacion::escala(-2, 1).seguidaDe(Transformacion::traslacion(90, 7))).sobre(fondo), 1},
      {"desplazamiento fraccionario", translucida.trasladada(3.3, 8.6).sobre(fondo), 1},
      {"recortes antes y después de escalar",
       translucida.recortada(Rect(5, 4, 21, 13)).transformada(Transformacion::escala(1.8, 2.2))
           .recortada(Rect(10, 10, 50, 30)).trasladada(7, 3).sobre(fondo), 1},
      {"color translúcido sobre un buffer", Imagen::color({1, 0.5f, 0, 0.3f}).recortada(Rect(3, 4, 50, 40)).sobre(completa), 1},
      {"doce capas translúcidas", muchas, 1},
      // Layers with no fixed-point form of their own, painted by the float
      // nodes and blended with the others.
      {"desenfoque en una capa", translucida.desenfoqueGaussiano(2).trasladada(30, 10).sobre(referencia), 1, 1},
      {"una pila atenuada entera", translucida.trasladada(20, 10).sobre(media).conOpacidad(0.5).sobre(fondo), 1, 1},
      {"rotación", translucida.transformada(Transformacion::rotacion(0.2)).sobre(fondo), 1, 1},
      {"color fuera de 0…1", Imagen::color({2, 0, 0, 1}).recortada(Rect(0, 0, 10, 10)).sobre(fondo), 1, 1},
      {"escala de área", completa.transformada(Transformacion::escala(0.3, 0.3), true).sobre(fondo), 1, 1},
      // Stacks scaled along the axes: their rows are built in fixed point too.
      {"una pila escalada", pila.transformada(Transformacion::escala(0.5, 0.5)).trasladada(W / 2.0, 3).sobre(referencia), 1},
      {"escena anidada reducida",
       anidada.transformada(Transformacion::escala(0.5, 0.5)).trasladada(W - 30, 4).sobre(referencia), 1},
      {"escena anidada ampliada y atenuada",
       anidada.transformada(Transformacion::escala(2.3, 1.7)).conOpacidad(0.7).trasladada(-5, 3).sobre(referencia), 1},
      {"patrón deslizante escalado",
       deslizada(media, 7).transformada(Transformacion::escala(0.6, 0.6)).trasladada(4, 6).sobre(fondo), 1},
      {"patrón atenuado escalado",
       deslizada(media.conOpacidad(0.8), 9).transformada(Transformacion::escala(0.7, 0.9)).sobre(fondo), 1},
      {"pila al más cercano y volteada",
       pila.conMuestreo(Muestreo::cercano)
           .transformada(Transformacion::escala(-1.5, 1.2).seguidaDe(Transformacion::traslacion(W, 0)))
           .sobre(fondo), 1},
      {"pila escalada dentro de otra",
       anidada.transformada(Transformacion::escala(0.7, 0.7)).sobre(pila).transformada(Transformacion::escala(1.4, 0.8))
           .trasladada(2.5, 1.25).sobre(fondo), 1},
      {"pila escalada con una capa flotante",
       translucida.desenfoqueGaussiano(1.5).trasladada(4, 4).sobre(anidada).transformada(Transformacion::escala(1.5, 1.5))
           .sobre(fondo), 1, 1},
      {"pila de flotantes escalada",
       translucida.desenfoqueGaussiano(1.5).transformada(Transformacion::escala(1.5, 1.5)).sobre(fondo), 1, 1},
      {"fuera del lienzo", translucida.transformada(Transformacion::escala(3, 3)).trasladada(-30, H - 40).sobre(fondo), 1},
      {"buffer opaco tal cual", completa, 1},
      // Rows cut into parts that are a buffer's bytes as they are and parts
      // that are blended.
      {"patrón deslizante bajo una capa que cruza la costura",
       translucida.trasladada(W - 30, 5).sobre(deslizada(completa, 13)).sobre(fondo), 1},
      {"buffer con alfa sobre nada y en parte sobre otro",
       translucida.trasladada(11, 7).sobre(Imagen::desdeBuffer(patron(20, 10, false)).trasladada(30, 15)), 1},
      {"pila escalada con huecos",
       translucida.trasladada(30, 5).sobre(media.recortada(Rect(0, 0, 20, H)))
           .transformada(Transformacion::escala(1.3, 0.9)).trasladada(3, 2).sobre(referencia), 1},
  };
}

TEST(RenderRapido, DentroDeUnPasoDeLaRutaFlotanteEnLasEscenasDeReferencia) {
  int maxima = 0;
  for (const auto& [w, h] : {std::pair{160, 90}, std::pair{61, 35}}) {
    for (const Escena& e : escenas(w, h)) {
      SCOPED_TRACE(testing::Message() << e.nombre << " " << w << "x" << h);
      // Without a fast path both renders below would come from the float nodes, and a difference
      // of zero would prove nothing.
      ASSERT_TRUE(tieneRutaRapida(e.receta, w, h));
      EXPECT_EQ(capasPorFlotantes(e.receta, w, h), e.flotantes);
      for (FormatoPixel f : {FormatoPixel::bgra, FormatoPixel::nv12}) {
        SCOPED_TRACE(nombreFormatoPixel(f));
        const int d = maximaDiferencia(render(e.receta, w, h, f, {}), render(e.receta, w, h, f, {.soloFlotante = true}));
        EXPECT_LE(d, e.maxima);
        maxima = std::max(maxima, d);
      }
    }
  }
  // Puts the largest difference seen in the test report, where a pass at 0 can be told from a pass
  // at 1.
  RecordProperty("maximaDiferencia", maxima);
}

// A transparent pixel leaves what lies below exactly as it was, and an
// opaque one gives its own bytes exactly, however many layers there are.
TEST(RenderRapido, CapasTransparentesYOpacasNoDesplazanNingunValor) {
  constexpr int W = 96, H = 54;
  const Imagen referencia = escenas(W, H)[0].receta;
  const Imagen nada = Imagen::desdeBuffer(bufferBGRA(W, H, [](int, int) { return Bgra8{0, 0, 0, 0}; }));
  Imagen vacias = referencia;
  // Adds forty empty layers, half of them scaled. `sobre` returns d itself where alpha is 0; the
  // multiplication alone would use 65535/65536 and turn a lane of 128 into 127, a loss repeated on
  // each layer.
  for (int i = 0; i < 20; ++i) vacias = nada.transformada(Transformacion::escala(1.1, 1.3)).sobre(nada.sobre(vacias));
  auto opaco = patron(W, H, false);
  for (FormatoPixel f : {FormatoPixel::bgra, FormatoPixel::nv12}) {
    SCOPED_TRACE(nombreFormatoPixel(f));
    ASSERT_TRUE(tieneRutaRapida(vacias, W, H));
    EXPECT_TRUE(render(vacias, W, H, f, {}) == render(referencia, W, H, f, {}));
  }
  Imagen tapada = referencia;
  // Layers 0, 2 and 4 are marked opaque and 1 and 3 are not, so covering by the mark and covering
  // by alpha 255 are both used. The 13x7 tiles cut the canvas at places unrelated to the vector
  // width.
  for (int i = 0; i < 5; ++i) tapada = Imagen::desdeBuffer(opaco, i % 2 == 0).sobre(tapada);
  EXPECT_TRUE(render(tapada, W, H, FormatoPixel::bgra, {.anchoTesela = 13, .altoTesela = 7}) == bytesVisibles(*opaco));
}

TEST(RenderRapido, MismosBytesConCualquierTeselaHilosYAnchoDeVector) {
  // 203 is 4·50 + 3 and 2·101 + 1, so a full-width row ends in a short, padded step for both
  // vector widths.
  constexpr int W = 203, H = 118;
  PoolTrabajadores pool(3);
  for (const Escena& e : escenas(W, H)) {
    SCOPED_TRACE(e.nombre);
    for (FormatoPixel f : {FormatoPixel::bgra, FormatoPixel::nv12}) {
      SCOPED_TRACE(nombreFormatoPixel(f));
      // The helper returns the ways of dividing the work that changed the bytes, so a failure
      // prints them.
      EXPECT_THAT(pruebas::repartosQueCambianBytes(e.receta, W, H, f, pool), testing::IsEmpty());
    }
  }
  // The skip comes after the loop, so the baseline form has been checked by then, and a failure
  // recorded there still counts as a failure.
  if (!rapido::hayAvx2()) GTEST_SKIP() << "sin AVX2 en este procesador: solo se comprobó la forma base";
}

// The frame and its NV12 made together are the frame rendered and then
// converted, byte for byte, however the frame is cut and on either path.
TEST(RenderRapido, ConvertirAlRenderizarDaLosBytesDeRenderizarYLuegoConvertir) {
  constexpr int W = 61, H = 35;  // odd: a lone last column and row
  PoolTrabajadores pool(2);
  for (const Escena& e : escenas(W, H)) {
    SCOPED_TRACE(e.nombre);
    // The 9x5 tiles do not line up with NV12's 2x2 chroma blocks, although `tesela` needs even
    // starts when it also writes NV12.
    for (const OpcionesRender& o : {OpcionesRender{.pool = &pool}, OpcionesRender{.anchoTesela = 9, .altoTesela = 5, .pool = &pool},
                                    OpcionesRender{.pool = &pool, .soloFlotante = true}}) {
      // New buffers on each pass keep bytes from an earlier scene from making a comparison
      // succeed.
      auto bgra = BufferPixeles::crear(W, H, FormatoPixel::bgra), nv12 = BufferPixeles::crear(W, H, FormatoPixel::nv12);
      auto esperado = BufferPixeles::crear(W, H, FormatoPixel::nv12);
      ASSERT_TRUE(renderizarYConvertir(e.receta, *bgra, *nv12, o));
      // The expected NV12 is made from the BGRA of the joint call, so it says nothing about that
      // BGRA being right. The comparison with a plain render below closes that gap.
      ASSERT_TRUE(convertirBGRAaNV12(*bgra, *esperado));
      EXPECT_TRUE(bytesVisibles(*bgra) == render(e.receta, W, H, FormatoPixel::bgra, o));
      EXPECT_TRUE(bytesVisibles(*nv12) == bytesVisibles(*esperado));
    }
  }
  auto bgra = BufferPixeles::crear(W, H, FormatoPixel::bgra), otro = BufferPixeles::crear(W + 2, H, FormatoPixel::nv12);
  // A target of another size is refused, and so is one that is not NV12, here the source buffer
  // itself.
  EXPECT_FALSE(renderizarYConvertir(escenas(W, H)[0].receta, *bgra, *otro));
  EXPECT_FALSE(renderizarYConvertir(escenas(W, H)[0].receta, *bgra, *bgra));
}

TEST(RenderRapido, UnaRecetaSinCapasDeFormaFijaVaEnteraPorLaRutaFlotante) {
  constexpr int W = 64, H = 48;
  const Imagen capa = Imagen::desdeBuffer(patron(30, 20, true));
  const Imagen fondo = Imagen::color({0.3f, 0.3f, 0.3f, 1}).recortada(Rect(0, 0, W, H));
  const Imagen pila = capa.trasladada(20, 10).sobre(fondo);
  struct Caso {
    const char* nombre;
    Imagen receta;
  };
  // The operation wraps the whole stack in these cases. A rotated layer over a plain background,
  // as in `escenas`, still has the fast path, because only that layer goes to the float nodes.
  const Caso casos[] = {
      {"disolución", Imagen::disolver(pila, capa, 0.3)},
      {"mezcla", Imagen::mezclar(ModoMezcla::pantalla, capa, pila)},
      {"desenfoque del todo", pila.desenfoqueGaussiano(3)},
      {"rotación del todo", pila.transformada(Transformacion::rotacion(0.1))},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_FALSE(tieneRutaRapida(c.receta, W, H));
    for (FormatoPixel f : {FormatoPixel::bgra, FormatoPixel::nv12}) {
      // Both sides use the same tiles and differ only in `soloFlotante`, so the bytes must be
      // equal, with no one-step allowance.
      EXPECT_TRUE(render(c.receta, W, H, f, {.anchoTesela = 16, .altoTesela = 8}) ==
                  render(c.receta, W, H, f, {.anchoTesela = 16, .altoTesela = 8, .soloFlotante = true}));
    }
  }
}

}  // namespace
}  // namespace travia::plataforma

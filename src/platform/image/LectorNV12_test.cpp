/*
 * Checks the NV12 reader through whole renders instead of by calling filaNV12. A patterned frame
 * goes into a list of placement recipes, and both tests render each recipe to BGRA and to NV12.
 * The first holds the result against the float-only route, with one byte step of tolerance; the
 * second wants identical bytes however the work is split. A recipe added to the list runs in both
 * tests.
 */
#include "platform/image/LectorNV12.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "platform/image/PoolTrabajadores.h"
#include "platform/image/RenderRapido.h"
#include "platform/image/Renderizador.h"
#include "testing/image/ImagenesPrueba.h"

namespace travia::plataforma {
namespace {

using pruebas::Bgra8;
using pruebas::bufferBGRA;
using pruebas::bytesVisibles;
using pruebas::maximaDiferencia;

// Every luma and chroma byte, those outside video range included (they
// clamp), in sharp steps that differ between neighbouring columns and rows,
// so a pixel read with another pixel's chroma or row shows.
std::shared_ptr<BufferPixeles> fotograma(int w, int h, MatrizColor matriz, RangoColor rango) {
  auto b = BufferPixeles::crear(w, h, FormatoPixel::nv12);
  // A step right adds 53 + f and a step up the buffer's rows adds 29 + x, modulo 256. Neither
  // reaches a multiple of 256 at the sizes used here, so neighbouring luma bytes differ.
  for (int f = 0; f < h; ++f)
    for (int x = 0; x < w; ++x) b->plano(0)[f * b->paso(0) + x] = static_cast<std::uint8_t>((x * 53 + f * 29 + x * f) % 256);
  // Chroma rows and pairs round up so that an odd last row or column has its own: 61x35 gets 18
  // rows of 31 pairs, 62 bytes each.
  for (int f = 0; f < (h + 1) / 2; ++f)
    for (int x = 0; x < (w + 1) / 2 * 2; ++x)
      b->plano(1)[f * b->paso(1) + x] = static_cast<std::uint8_t>((x * 71 + f * 113 + (x % 2) * 97) % 256);
  // The reader picks its coefficients from the buffer's colorimetry, so each matrix and range in
  // kFormatos depends on this mark.
  b->marcar(Colorimetria{.matriz = matriz, .rango = rango});
  return b;
}

std::vector<std::uint8_t> render(const Imagen& im, int w, int h, FormatoPixel f, const OpcionesRender& o) {
  return pruebas::bytesRenderizados(im, w, h, f, o);
}

struct Caso {
  const char* nombre;
  Imagen receta;
};

// An NV12 frame placed as a canvas places pictures: at integer offsets,
// scaled either way, flipped, to the nearest pixel, cut before and after
// scaling, faded, half off the canvas, and inside a scaled stack beside a
// BGRA picture.
std::vector<Caso> casos(const Imagen& cuadro, int W, int H) {
  const Imagen fondo = Imagen::color({0.1f, 0.2f, 0.4f, 1}).recortada(Rect(0, 0, W, H));
  // No colour exceeds its alpha, as premultiplied pixels require: at x = 1, f = 1, a is 48 and the
  // pixel is 24, 0, 48, 48.
  const Imagen logo = Imagen::desdeBuffer(bufferBGRA(9, 7, [](int x, int f) {
    const auto a = static_cast<std::uint8_t>((x * 31 + f * 17) % 256);
    return Bgra8{static_cast<std::uint8_t>(a / 2), 0, a, a};
  }));
  // Held as double so that W / w below keeps its fraction. A 64x36 frame on a 96x54 canvas scales
  // by 1.5 and fills it; a 40x30 one scales by 2.4 to 72 rows, and its offset of −9 runs it over
  // both edges.
  const double w = cuadro.extension().ancho(), h = cuadro.extension().alto();
  return {
      {"tal cual", cuadro},
      {"desplazado", cuadro.trasladada(3, 5).sobre(fondo)},
      {"desplazado fuera del lienzo", cuadro.trasladada(-7, H - 10).sobre(fondo)},
      {"recortado en columnas impares", cuadro.recortada(Rect(5, 3, w - 10, h - 8)).trasladada(2, 1).sobre(fondo)},
      {"atenuado", cuadro.conOpacidad(0.6).trasladada(4, 2).sobre(fondo)},
      {"con una capa encima", logo.trasladada(6, 4).sobre(cuadro.sobre(fondo))},
      {"ampliado", cuadro.transformada(Transformacion::escala(1.5, 1.7)).sobre(fondo)},
      {"reducido", cuadro.transformada(Transformacion::escala(0.6, 0.45)).trasladada(9, 3).sobre(fondo)},
      {"ajustado con bandas", cuadro.transformada(Transformacion::escala(W / w, W / w).seguidaDe(
                                  Transformacion::traslacion(0, (H - h * W / w) / 2))).sobre(fondo)},
      {"volteado", cuadro.transformada(Transformacion::escala(-1.2, 1).seguidaDe(Transformacion::traslacion(W, 0)))
                       .sobre(fondo)},
      {"al más cercano", cuadro.conMuestreo(Muestreo::cercano).transformada(Transformacion::escala(2.5, 1.5)).sobre(fondo)},
      {"recortado antes y después de escalar",
       cuadro.recortada(Rect(3, 4, w - 9, h - 7)).transformada(Transformacion::escala(1.3, 1.1))
           .recortada(Rect(4, 2, W - 11, H - 5)).sobre(fondo)},
      {"escalado y atenuado", cuadro.transformada(Transformacion::escala(0.9, 1.3)).conOpacidad(0.45).sobre(fondo)},
      {"en una pila escalada",
       logo.trasladada(3, 2).sobre(cuadro).transformada(Transformacion::escala(0.7, 0.8)).trasladada(2.5, 1.25).sobre(fondo)},
  };
}

struct Formato {
  int w, h;
  MatrizColor matriz;
  RangoColor rango;
};

// The first four rows cover the four coefficient sets; the last, with no matrix given, is read as
// 709. The second test picks rows 0 and 2 by index, so reordering changes what it covers. The
// crops in casos take up to 10 columns and 8 rows off the frame's size, which a new format must
// exceed.
constexpr Formato kFormatos[] = {
    {64, 36, MatrizColor::bt709, RangoColor::video},
    {61, 35, MatrizColor::bt709, RangoColor::completo},
    {63, 37, MatrizColor::bt601, RangoColor::video},
    {40, 30, MatrizColor::bt601, RangoColor::completo},
    {33, 20, MatrizColor::sinEspecificar, RangoColor::video},
};

TEST(LectorNV12, SinCapasFlotantesYDentroDeUnPasoDeLaRutaFlotante) {
  constexpr int W = 96, H = 54;
  int maxima = 0;
  for (const Formato& fm : kFormatos) {
    const Imagen cuadro = Imagen::desdeBuffer(fotograma(fm.w, fm.h, fm.matriz, fm.rango));
    for (const Caso& c : casos(cuadro, W, H)) {
      SCOPED_TRACE(testing::Message() << c.nombre << ", " << fm.w << "x" << fm.h << " " << static_cast<int>(fm.matriz)
                                      << "/" << static_cast<int>(fm.rango));
      // Without this, a layer handed to the float nodes would make the comparison below match the
      // float route with itself and pass.
      EXPECT_EQ(capasPorFlotantes(c.receta, W, H), 0);
      for (FormatoPixel f : {FormatoPixel::bgra, FormatoPixel::nv12}) {
        SCOPED_TRACE(nombreFormatoPixel(f));
        // Both renders share recipe, size and output format and differ only in soloFlotante, so
        // the difference comes from the route taken.
        const int d = maximaDiferencia(render(c.receta, W, H, f, {}), render(c.receta, W, H, f, {.soloFlotante = true}));
        EXPECT_LE(d, 1);
        maxima = std::max(maxima, d);
      }
    }
  }
  // The largest difference over all cases is reported even when the test passes, which tells exact
  // agreement from a full step used up.
  RecordProperty("maximaDiferencia", maxima);
  std::cout << "máxima diferencia con la ruta flotante: " << maxima << "\n";
}

TEST(LectorNV12, MismosBytesConCualquierTeselaHilosYAnchoDeVector) {
  constexpr int W = 101, H = 58;
  PoolTrabajadores pool(3);
  // One even and one odd frame size. A 63-pixel row read whole from column 0 is seven blocks of
  // eight and 7 pixels for the scalar tail; from column 1 it is one single pixel, seven blocks and
  // a tail of 6.
  for (const Formato& fm : {kFormatos[0], kFormatos[2]}) {
    const Imagen cuadro = Imagen::desdeBuffer(fotograma(fm.w, fm.h, fm.matriz, fm.rango));
    for (const Caso& c : casos(cuadro, W, H)) {
      SCOPED_TRACE(c.nombre);
      for (FormatoPixel f : {FormatoPixel::bgra, FormatoPixel::nv12}) {
        SCOPED_TRACE(nombreFormatoPixel(f));
        EXPECT_THAT(pruebas::repartosQueCambianBytes(c.receta, W, H, f, pool), testing::IsEmpty());
      }
    }
  }
  // Stays last because GTEST_SKIP returns from the test at once: ahead of the loops it would drop
  // the tile and thread comparisons as well.
  if (!rapido::hayAvx2()) GTEST_SKIP() << "sin AVX2 en este procesador: solo se comprobó la forma base";
}

}  // namespace
}  // namespace travia::plataforma

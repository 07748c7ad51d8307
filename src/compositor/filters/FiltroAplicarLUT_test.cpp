/*
 * Tests the .cube text parser, the tiled image reader and the filter that uses both. The parser
 * tests work on strings alone; the others write real files into the fixture's folder and load them
 * through the image_path setting. Identity tables show that loading and grading leave a picture as
 * it was, an inverting table makes the amount and alpha visible, and the last test covers when a
 * path is read and what a failed read leaves behind.
 */
#include "compositor/filters/FiltroAplicarLUT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "platform/image/EscritorPNG.h"
#include "testing/compositor/FiltrosPrueba.h"

namespace travia {
namespace {

using plataforma::Imagen;

// The eight entries of the 2-point identity, red fastest.
const char* const kIdentidad2 =
    "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

// Red is the innermost loop because it varies fastest in the data lines: n = 2 gives 0 0 0, 1 0 0,
// 0 1 0 and so on. n must be at least 2, as n − 1 is the divisor.
std::string cubeIdentidad(int n) {
  std::string s = "LUT_3D_SIZE " + std::to_string(n) + "\n";
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r)
        s += std::to_string(r / double(n - 1)) + " " + std::to_string(g / double(n - 1)) + " " +
             std::to_string(b / double(n - 1)) + "\n";
  return s;
}

void escribir(const std::string& ruta, const std::string& contenido) {
  std::ofstream(ruta, std::ios::binary) << contenido;
}

TEST(LectorCube, TablaDeCasos) {
  struct Caso {
    const char* nombre;
    std::string texto;
    int lado;  // 0 = error
    // Cases with lado 0 expect this error unless they name another.
    ErrorLUT error = ErrorLUT::cubeInvalido;
  };
  // Cuts the identity before its last line, which leaves seven of the eight entries a 2-point
  // table needs.
  const std::string siete = std::string(kIdentidad2).substr(0, std::string(kIdentidad2).rfind("1 1 1"));
  // The ignored lines are paired with complete data, where counting them would give one entry too
  // many, or with seven entries, where counting them would wrongly complete the table. substr(6)
  // drops the first line, "0 0 0" and its line break, so that a replacement can stand in its
  // place.
  const Caso casos[] = {
      {"comentarios, título y líneas en blanco",
       std::string("# hecho a mano\nTITLE \"prueba\"\n\n  LUT_3D_SIZE 2  \n\n") + kIdentidad2 + "\n# fin\n", 2},
      {"siete líneas de datos", "LUT_3D_SIZE 2\n" + siete, 0},
      {"tabla 1D", "LUT_3D_SIZE 2\nLUT_1D_SIZE 256\n" + std::string(kIdentidad2), 0, ErrorLUT::unaDimension},
      {"tabla 1D tras una tabla válida", "LUT_3D_SIZE 2\n" + std::string(kIdentidad2) + "LUT_1D_SIZE 256\n", 0,
       ErrorLUT::unaDimension},
      {"cuatro números se ignoran", "LUT_3D_SIZE 2\n0 0 0 1\n" + std::string(kIdentidad2), 2},
      {"palabra clave y dos números se ignoran", "LUT_3D_SIZE 2\nLUT_3D_INPUT_RANGE 0 1\n" + std::string(kIdentidad2), 2},
      {"tabuladores no separan", "LUT_3D_SIZE 2\n0.1\t0.2\t0.3\n" + std::string(kIdentidad2), 2},
      {"tabuladores no cuentan como datos", "LUT_3D_SIZE 2\n0.1\t0.2\t0.3\n" + siete, 0},
      {"saltos CR, CRLF, VT, FF, U+2028", "LUT_3D_SIZE 2\r0 0 0\r\n1 0 0\v0 1 0\f1 1 0\xE2\x80\xA8" "0 0 1\xC2\x85"
                                          "1 0 1\xE2\x80\xA9" "0 1 1\n1 1 1",
       2},
      {"el último tamaño manda", "LUT_3D_SIZE 3\nLUT_3D_SIZE 2\n" + std::string(kIdentidad2), 2},
      {"tamaño que no es entero", "LUT_3D_SIZE dos\n" + std::string(kIdentidad2), 0},
      {"tamaño sin número", "LUT_3D_SIZE\n" + std::string(kIdentidad2), 0},
      {"tamaño 1", "LUT_3D_SIZE 1\n0 0 0\n", 0},
      {"tamaño enorme no reserva lo anunciado", "LUT_3D_SIZE 4000000000\n" + std::string(kIdentidad2), 0},
      {"tamaño cuyo cubo desborda", "LUT_3D_SIZE 9223372036854775807\n" + std::string(kIdentidad2), 0},
      {"tamaño negativo", "LUT_3D_SIZE -2\n" + std::string(kIdentidad2), 0},
      {"texto vacío", "", 0},
      {"números con signo más", "LUT_3D_SIZE +2\n+0 0 0\n" + std::string(kIdentidad2).substr(6), 2},
      {"datos no finitos no cuentan", "LUT_3D_SIZE 2\ninf 0 0\n" + siete, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const auto r = leerTextoCube(c.texto);
    if (c.lado == 0) {
      // ASSERT, not EXPECT: error() may only be read when there is no value.
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.error);
    } else {
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(r->lado, c.lado);
      // Four floats per entry, so a 2-point table holds 2 × 2 × 2 × 4 = 32.
      EXPECT_EQ(r->datos.size(), static_cast<std::size_t>(c.lado * c.lado * c.lado * 4));
    }
  }
}

TEST(LectorCube, DominioYOrdenDeEntradas) {
  const auto r = leerTextoCube("LUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 2 2 2\n" + std::string(kIdentidad2));
  ASSERT_TRUE(r.has_value());
  // Entry 1 is (red 1, green 0, blue 0): its data value 1.0 reads 0.5 in the 0…2 domain.
  EXPECT_FLOAT_EQ(r->datos[4], 0.5f);
  // Indices 4 to 7 are the red, green, blue and alpha of entry 1. Alpha has no column in the text,
  // and stays 1 whatever the domain.
  EXPECT_FLOAT_EQ(r->datos[5], 0.0f);
  EXPECT_FLOAT_EQ(r->datos[7], 1.0f);
  // A domain line after data affects only later lines; one with two numbers is left out.
  const auto tarde = leerTextoCube("LUT_3D_SIZE 2\n0 0 0\nDOMAIN_MAX 2 2\nDOMAIN_MAX 2 2 2\n" +
                                   std::string(kIdentidad2).substr(6));
  ASSERT_TRUE(tarde.has_value());
  EXPECT_FLOAT_EQ(tarde->datos[0], 0.0f);
  // Entry 1 comes after the valid domain line, so its 1.0 reads (1 − 0) / (2 − 0) = 0.5.
  EXPECT_FLOAT_EQ(tarde->datos[4], 0.5f);
}

// Gives each test its own folder and render context, with helpers to build tiled tables and to
// compare a picture before and after the filter.
class FiltroAplicarLUTArchivos : public testing::Test {
 protected:
  pruebas::CarpetaPrueba carpeta;
  ContextoRenderComposicion ctx = pruebas::contextoFiltro();

  // A ramp of every channel, opaque.
  Imagen rampa(int w = 64, int h = 16) const {
    // The factors suit the default size: blue reaches 63 × 4 = 252 and green 15 × 16 = 240. A
    // larger picture would wrap around in the 8-bit casts.
    return Imagen::desdeBuffer(pruebas::bufferBGRA(w, h, [](int x, int fila) {
      return pruebas::Bgra8{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(fila * 16),
                            static_cast<std::uint8_t>(255 - x * 4), 255};
    }));
  }

  // A tiled table image whose entries are the identity, w × h pixels with
  // tiles of n.
  std::string pngTabla(const std::string& nombre, int w, int h, int n) const {
    const int porFila = w / n;
    const std::string ruta = carpeta.archivo(nombre);
    auto b = pruebas::bufferBGRA(w, h, [&](int x, int fila) {
      // Tiles are numbered left to right, then down, and the number is the blue index. This
      // mirrors how leerPNG finds a tile.
      const int bl = (fila / n) * porFila + x / n;
      // Spreads the indices 0 to n − 1 over 0 to 255. The minimum holds tiles beyond the last blue
      // index at 255, as in the 24×9 case, where tile numbers reach 7 with n = 6.
      auto v = [&](int i) { return static_cast<std::uint8_t>(std::lround(std::min(i, n - 1) * 255.0 / (n - 1))); };
      return pruebas::Bgra8{v(bl), v(fila % n), v(x % n), 255};
    });
    EXPECT_TRUE(plataforma::guardarPNG(Imagen::desdeBuffer(b), ruta).has_value());
    return ruta;
  }

  void esperarIdentidad(FiltroVideoComposicion& f) {
    const Imagen e = rampa();
    auto antes = pruebas::renderBGRA(e, 64, 16);
    auto despues = pruebas::renderBGRA(f.aplicar(e, ctx), 64, 16);
    // One level of difference is allowed for rounding to 8 bits.
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 64; ++x)
        for (int c = 0; c < 4; ++c) ASSERT_NEAR(pruebas::pixel(*despues, x, y)[c], pruebas::pixel(*antes, x, y)[c], 1);
  }
};

TEST_F(FiltroAplicarLUTArchivos, CubeIdentidadDejaLaImagenYMayusculasSeLeen) {
  // The capital extension must still lead to the text reader; taken as an image, this file would
  // fail.
  const std::string ruta = carpeta.archivo("identidad.CUBE");
  // With 17 points the entries lie 1/16 apart, about 16 levels of 255, so many ramp values fall
  // between two entries and interpolation is tested as well.
  escribir(ruta, cubeIdentidad(17));
  auto f = ConAjustesComposicion::crear<FiltroAplicarLUT>({{"image_path", ValorAjuste::texto(ruta)}});
  ASSERT_EQ(f->dimension(), 17) << f->error().value_or("");
  EXPECT_FALSE(f->error());
  esperarIdentidad(*f);
}

TEST_F(FiltroAplicarLUTArchivos, TablasEnMosaico) {
  struct Caso {
    int w, h, n;
    int lado;  // 0 = error
    ErrorLUT error = ErrorLUT::tamanoImagen;
  };
  // 512×512 and 64×64 are exact cubes, 64³ and 16³, whose tiles fill the picture. 500×500 is no
  // cube. 24×9 and 216×1 both hold 6³ = 216 pixels, but their tiles don't fit: the first needs 12
  // rows of pixels, the second 6.
  const Caso casos[] = {{512, 512, 64, 64}, {64, 64, 16, 16}, {500, 500, 50, 0}, {24, 9, 6, 0}, {216, 1, 6, 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const std::string ruta = pngTabla("t" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png", c.w, c.h, c.n);
    const auto r = FiltroAplicarLUT::leerPNG(ruta);
    if (c.lado == 0) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), c.error);
    } else {
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(r->lado, c.lado);
    }
  }
  // Here the values count too, not just the side: a swapped axis or a misplaced tile would change
  // the ramp.
  auto f = ConAjustesComposicion::crear<FiltroAplicarLUT>({{"image_path", ValorAjuste::texto(pngTabla("id.png", 512, 512, 64))}});
  ASSERT_EQ(f->dimension(), 64);
  esperarIdentidad(*f);
  const std::string texto = carpeta.archivo("no-es-imagen.png");
  escribir(texto, "esto no es una imagen");
  EXPECT_EQ(FiltroAplicarLUT::leerPNG(texto).error(), ErrorLUT::imagenIlegible);
}

TEST_F(FiltroAplicarLUTArchivos, CantidadMezclaYAlfaSeConserva) {
  // An inverting table: out = 1 − in.
  const std::string ruta = carpeta.archivo("invertir.cube");
  // Red runs fastest here as well: the first line is what black becomes, white, and the second
  // what pure red becomes, cyan.
  escribir(ruta, "LUT_3D_SIZE 2\n1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n");
  struct Caso {
    const char* nombre;
    double cantidad;
    bool alfa;
    std::array<int, 4> esperado;  // straight r, g, b, a for the input (200, 100, 0, 128)
  };
  // Full inversion turns 200, 100, 0 into 55, 155, 255, and halfway each channel lands on 127.5,
  // for example (200 + 55) / 2. Amount 0 goes through the blend kernel, while amount 7 is clamped
  // to 1 and, with alpha off, returns the graded picture without it.
  const Caso casos[] = {
      {"cantidad 1, alfa del original", 1, true, {55, 155, 255, 128}},
      {"cantidad 0 sin alfa: la entrada por la mezcla", 0, false, {200, 100, 0, 128}},
      {"cantidad 0.5: a mitad de camino", 0.5, true, {128, 128, 128, 128}},
      {"cantidad por encima de 1 se acota", 7, false, {55, 155, 255, 128}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto f = ConAjustesComposicion::crear<FiltroAplicarLUT>({{"image_path", ValorAjuste::texto(ruta)},
                                                             {"clut_amount", ValorAjuste::numero(c.cantidad)},
                                                             {"passthrough_alpha", ValorAjuste::booleano(c.alfa)}});
    auto b = pruebas::renderBGRA(f->aplicar(pruebas::uniforme(4, 4, 200, 100, 0, 128), ctx), 4, 4);
    // Compared as straight colour, since the expected values are not multiplied by the alpha of
    // 128.
    const auto px = pruebas::rgbaRecto(*b, 2, 2);
    // The tolerance of 2 leaves room for 8-bit rounding, which weighs more at half alpha.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(px[k], c.esperado[k], 2) << "canal " << k;
  }
}

TEST_F(FiltroAplicarLUTArchivos, LaRutaSoloSeLeeAlCambiarYLosFallosDejanPasar) {
  const std::string ruta = carpeta.archivo("t.cube");
  escribir(ruta, "LUT_3D_SIZE 2\n" + std::string(kIdentidad2));
  auto f = ConAjustesComposicion::crear<FiltroAplicarLUT>({{"image_path", ValorAjuste::texto(ruta)}});
  ASSERT_EQ(f->dimension(), 2);
  // The same path again keeps the table even though the file changed.
  escribir(ruta, "LUT_1D_SIZE 2\n");
  // Changes only the amount. Had the file been read again, its new 1D content would have set an
  // error and cleared the table.
  f->establecerAjustes(superponerAjustes(f->ajustes(), {{"clut_amount", ValorAjuste::numero(0.5)}}));
  EXPECT_EQ(f->dimension(), 2);
  EXPECT_FALSE(f->error());

  struct Caso {
    const char* nombre;
    std::string contenido;  // empty: no file
    std::string error;
  };
  // The first case starts with the good table still loaded, so it also shows that a failure drops
  // the previous one.
  const Caso casos[] = {
      {"archivo que falta", "", "No se pudo leer el archivo LUT"},
      {"no es UTF-8", "LUT_3D_SIZE 2\n\xff\xfe\n", "No se pudo leer el archivo LUT"},
      {"tabla 1D", "LUT_1D_SIZE 4\n", "LUT 1D no soportada"},
      {"cube inválido", "LUT_3D_SIZE 2\n0 0 0\n", "Archivo .cube inválido"},
  };
  int i = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Each case needs a path of its own, because a repeated path is not read again.
    const std::string otra = carpeta.archivo("fallo" + std::to_string(i++) + ".cube");
    // Skipping the write is what makes the missing file case: nothing exists at that path.
    if (!c.contenido.empty()) escribir(otra, c.contenido);
    f->establecerAjustes(superponerAjustes(f->ajustes(), {{"image_path", ValorAjuste::texto(otra)}}));
    EXPECT_EQ(f->dimension(), 0);
    EXPECT_EQ(f->error(), c.error);
    const Imagen e = pruebas::uniforme(2, 2, 1, 2, 3);
    // Without a table the filter hands back its input itself, not a rendered copy.
    EXPECT_TRUE(f->aplicar(e, ctx).mismaQue(e));
  }
  // Clearing the path also clears the error left by the last case, and nothing is read.
  f->establecerAjustes(superponerAjustes(f->ajustes(), {{"image_path", ValorAjuste::texto("")}}));
  EXPECT_FALSE(f->error());
  const Imagen e = pruebas::uniforme(2, 2, 1, 2, 3);
  EXPECT_TRUE(f->aplicar(e, ctx).mismaQue(e));
}

}  // namespace
}  // namespace travia

/*
 * Renders small recipes to BGRA bytes and compares them, pixel by pixel, with values worked out in
 * double from the same fixture functions. imagenDe turns a function of column and row into a
 * source image, renderBGRA draws the recipe, and rgba and esperaCerca convert between stored bytes
 * and premultiplied components. Fixture rows count from the top while rendered pixels are
 * addressed from the bottom, so tests whose fixture varies by row flip it before comparing. Tables
 * of cases share one loop, with a trace that names the failing case.
 */
#include "platform/image/Imagen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "testing/image/ImagenesPrueba.h"

namespace travia::plataforma {
namespace {

using pruebas::Bgra8;
using pruebas::bufferBGRA;
using pruebas::pixel;
using pruebas::renderBGRA;

// Premultiplied float pixel from test bytes (B, G, R, A) in R, G, B, A order.
std::array<double, 4> rgba(const Bgra8& p) { return {p[2] / 255.0, p[1] / 255.0, p[0] / 255.0, p[3] / 255.0}; }

// The expected value comes in R, G, B, A order and is reordered to the stored B, G, R, A. It is
// clamped and rounded to the nearest level, so 0.5 becomes 128; the tolerance counts byte levels.
void esperaCerca(const Bgra8& obtenido, const std::array<double, 4>& rgbaEsperado, int tolerancia = 1) {
  const int esperado[4] = {static_cast<int>(std::floor(std::clamp(rgbaEsperado[2], 0.0, 1.0) * 255 + 0.5)),
                           static_cast<int>(std::floor(std::clamp(rgbaEsperado[1], 0.0, 1.0) * 255 + 0.5)),
                           static_cast<int>(std::floor(std::clamp(rgbaEsperado[0], 0.0, 1.0) * 255 + 0.5)),
                           static_cast<int>(std::floor(std::clamp(rgbaEsperado[3], 0.0, 1.0) * 255 + 0.5))};
  for (int c = 0; c < 4; ++c) {
    EXPECT_NEAR(obtenido[c], esperado[c], tolerancia) << "canal BGRA " << c;
  }
}

// Pass opaco as true only when f returns alpha 255 everywhere, since it is a promise that the
// renderer may rely on.
Imagen imagenDe(int w, int h, const std::function<Bgra8(int, int)>& f, bool opaco = false) {
  return Imagen::desdeBuffer(bufferBGRA(w, h, f), opaco);
}

TEST(Imagen, OperacionSinEfectoDevuelveLaMismaImagenYLaDegeneradaLaVacia) {
  const Imagen base = imagenDe(8, 4, [](int, int) { return Bgra8{1, 2, 3, 255}; });
  const double nan = std::nan("");
  struct Caso {
    const char* nombre;
    Imagen obtenida;
    bool misma;
    bool vacia;
  };
  // Cases marked as the same image must return the very handle, not merely equal pixels. The
  // invalid cube also shows that a null table is refused without being read, and the crop at (50,
  // 50) lies wholly outside the 8 × 4 picture.
  const Caso casos[] = {
      {"recorte mayor", base.recortada(Rect(-5, -5, 100, 100)), true, false},
      {"recorte infinito", base.recortada(Rect::infinito()), true, false},
      {"traslado nulo", base.trasladada(0, 0), true, false},
      {"identidad", base.transformada(Transformacion{}), true, false},
      {"mismo muestreo", base.conMuestreo(Muestreo::lineal), true, false},
      {"lanczos 1", base.escaladaLanczos(1, 1), true, false},
      {"cubo inválido", base.cuboColor(1, nullptr), true, false},
      {"escala cero", base.transformada(Transformacion::escala(0, 1)), false, true},
      {"NaN", base.transformada(Transformacion{1, 0, 0, 1, nan, 0}), false, true},
      {"recorte disjunto", base.recortada(Rect(50, 50, 1, 1)), false, true},
      {"lanczos NaN", base.escaladaLanczos(nan, 1), false, true},
      {"sobre vacío", base.sobre(Imagen()), true, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // mismaQue compares node pointers, so a needless wrapper node would fail here even if it drew
    // the same picture.
    EXPECT_EQ(c.obtenida.mismaQue(base), c.misma);
    EXPECT_EQ(c.obtenida.esVacia(), c.vacia);
  }
}

TEST(Imagen, ExtensionDeCadaOperacion) {
  const Imagen base = imagenDe(100, 50, [](int, int) { return Bgra8{0, 0, 0, 255}; });
  const Imagen rojo = Imagen::color({1, 0, 0, 1});
  struct Caso {
    const char* nombre;
    Rect obtenida, esperada;
  };
  // The crop reaches past the right edge and is cut at 100, leaving a width of 90. Lanczos with
  // 0.5 and aspect 2 keeps the width (100 × 0.5 × 2) and halves the height. A box of radius 3 adds
  // 3 pixels on each side, so 100 × 50 grows to 106 × 56.
  const Caso casos[] = {
      {"buffer", base.extension(), Rect(0, 0, 100, 50)},
      {"color", rojo.extension(), Rect::infinito()},
      {"recorte", base.recortada(Rect(10, 10, 200, 20)).extension(), Rect(10, 10, 90, 20)},
      {"traslado", base.trasladada(-10, 5).extension(), Rect(-10, 5, 100, 50)},
      {"escala", base.transformada(Transformacion::escala(2, 0.5)).extension(), Rect(0, 0, 200, 25)},
      {"lanczos con aspecto", base.escaladaLanczos(0.5, 2).extension(), Rect(0, 0, 100, 25)},
      {"bicúbica", base.escaladaBicubica(2).extension(), Rect(0, 0, 200, 100)},
      {"fijada", base.fijadaAExtension().extension(), Rect::infinito()},
      {"mosaico", base.enMosaico().extension(), Rect::infinito()},
      {"sobre", base.trasladada(50, 0).sobre(base).extension(), Rect(0, 0, 150, 50)},
      {"mezcla", Imagen::mezclar(ModoMezcla::suma, rojo, base).extension(), Rect(0, 0, 100, 50)},
      {"caja", base.desenfoqueCaja(3).extension(), Rect(-3, -3, 106, 56)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(c.obtenida, c.esperada);
  }
}

TEST(Imagen, ComposicionYModosDeMezclaSegunSusFormulas) {
  // Premultiplied fixtures: every pixel of the layer meets a different
  // background, including transparent and opaque extremes.
  auto capaPx = [](int x, int) -> Bgra8 {
    // Premultiplied data: no colour byte may exceed the alpha byte of its pixel, or the formulas
    // below would not describe a real colour.
    const Bgra8 t[] = {{40, 200, 100, 200}, {0, 0, 0, 0}, {255, 255, 255, 255}, {30, 20, 10, 64}};
    return t[x % 4];
  };
  // The background changes once per four columns while the layer changes on each one, so 16
  // columns cover all 16 pairs. Column 6, for example, puts layer pixel 2 over background pixel 1.
  auto fondoPx = [](int x, int) -> Bgra8 {
    const Bgra8 t[] = {{10, 60, 120, 255}, {90, 90, 90, 128}, {0, 0, 0, 0}, {200, 10, 150, 255}};
    return t[(x / 4) % 4];
  };
  const Imagen capa = imagenDe(16, 1, capaPx);
  const Imagen fondo = imagenDe(16, 1, fondoPx);
  using F = std::function<double(double s, double d, double sa, double da)>;
  struct Caso {
    const char* nombre;
    Imagen imagen;
    // Both functions take source, background and the two alphas. Colour runs once per colour
    // channel; alfa gives the resulting alpha.
    F color, alfa;
  };
  const F sobreA = [](double s, double d, double sa, double) { return s + d * (1 - sa); };
  // Coverage of two independent layers: alphas of 0.5 and 0.5 give 0.75.
  const F union_ = [](double, double, double sa, double da) { return sa + da - sa * da; };
  const Caso casos[] = {
      {"sobre", capa.sobre(fondo), sobreA, sobreA},
      {"suma", Imagen::mezclar(ModoMezcla::suma, capa, fondo),
       [](double s, double d, double, double) { return std::min(1.0, s + d); },
       [](double s, double d, double, double) { return std::min(1.0, s + d); }},
      {"pantalla", Imagen::mezclar(ModoMezcla::pantalla, capa, fondo),
       [](double s, double d, double, double) { return s + d - s * d; }, union_},
      {"multiplicar", Imagen::mezclar(ModoMezcla::multiplicar, capa, fondo),
       [](double s, double d, double sa, double da) { return s * d + s * (1 - da) + d * (1 - sa); }, union_},
      {"aclarar", Imagen::mezclar(ModoMezcla::aclarar, capa, fondo),
       [](double s, double d, double sa, double da) { return std::max(s * da, d * sa) + s * (1 - da) + d * (1 - sa); },
       union_},
      {"oscurecer", Imagen::mezclar(ModoMezcla::oscurecer, capa, fondo),
       [](double s, double d, double sa, double da) { return std::min(s * da, d * sa) + s * (1 - da) + d * (1 - sa); },
       union_},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto b = renderBGRA(c.imagen, 16, 1);
    for (int x = 0; x < 16; ++x) {
      SCOPED_TRACE(x);
      const auto s = rgba(capaPx(x, 0)), d = rgba(fondoPx(x, 0));
      std::array<double, 4> e{};
      for (int k = 0; k < 3; ++k) e[k] = c.color(s[k], d[k], s[3], d[3]);
      // For alpha the channel values are the alphas themselves, which lets formulas such as sobreA
      // serve both roles.
      e[3] = c.alfa(s[3], d[3], s[3], d[3]);
      esperaCerca(pixel(*b, x, 0), e);
    }
  }
  // Blends are cropped to the background: nothing where only the layer is.
  auto b = renderBGRA(Imagen::mezclar(ModoMezcla::suma, Imagen::color({1, 1, 1, 1}), fondo), 20, 1);
  // The background is 16 wide and the canvas 20, so column 18 is reached only by the infinite
  // white layer.
  EXPECT_EQ(pixel(*b, 18, 0), (Bgra8{0, 0, 0, 0}));
  // At t = 0.25 the first image keeps a weight of 0.75, in alpha as well as in colour.
  auto dis = renderBGRA(Imagen::disolver(capa, fondo, 0.25), 16, 1);
  for (int x = 0; x < 16; ++x) {
    const auto s = rgba(capaPx(x, 0)), d = rgba(fondoPx(x, 0));
    esperaCerca(pixel(*dis, x, 0), {0.75 * s[0] + 0.25 * d[0], 0.75 * s[1] + 0.25 * d[1], 0.75 * s[2] + 0.25 * d[2],
                                    0.75 * s[3] + 0.25 * d[3]});
  }
}

TEST(Imagen, GeometriaMuestreaSegunLaFormula) {
  // A horizontal ramp in red, a vertical one in green.
  auto rampa = [](int x, int fila) { return Bgra8{0, static_cast<std::uint8_t>(40 * fila), static_cast<std::uint8_t>(30 * x), 255}; };
  const Imagen base = imagenDe(8, 6, rampa, true);
  // Pixel centres sit at halves, hence the shift by 0.5: position 1.25 becomes 0.75 and mixes a
  // quarter of column 0 with three quarters of column 1. Neighbours outside count as transparent,
  // so borders fade.
  auto valor = [&](double px, double py) {  // bilinear over the fixture, transparent outside
    auto en = [&](int x, int y) -> std::array<double, 4> {
      if (x < 0 || y < 0 || x >= 8 || y >= 6) return {0, 0, 0, 0};
      // The ramp takes rows from the top, so y = 0 is row 5 of the six.
      return rgba(rampa(x, 5 - y));
    };
    const double u = px - 0.5, v = py - 0.5;
    const int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
    const double fx = u - x0, fy = v - y0;
    std::array<double, 4> r{};
    for (int c = 0; c < 4; ++c) {
      r[c] = (en(x0, y0)[c] * (1 - fx) + en(x0 + 1, y0)[c] * fx) * (1 - fy) +
             (en(x0, y0 + 1)[c] * (1 - fx) + en(x0 + 1, y0 + 1)[c] * fx) * fy;
    }
    return r;
  };
  struct Caso {
    const char* nombre;
    Imagen imagen;
    Transformacion haciaFuente;  // output pixel centre → source position
    bool cercano;
  };
  // haciaFuente is the inverse of the transform under test. The mirrored area case can share the
  // bilinear formula because at a scale of one half each output centre falls on the corner of four
  // source pixels; bilinear weights there are a quarter each, which is their average.
  const Caso casos[] = {
      {"traslado entero", base.trasladada(3, 2), Transformacion::traslacion(-3, -2), false},
      {"escala 2.5 × 1.5", base.transformada(Transformacion::escala(2.5, 1.5)), Transformacion::escala(1 / 2.5, 1 / 1.5), false},
      {"traslado fraccionario", base.trasladada(0.25, -0.5), Transformacion::traslacion(-0.25, 0.5), false},
      {"rotación", base.transformada(Transformacion::rotacion(0.4).seguidaDe(Transformacion::traslacion(5, 1))),
       Transformacion::rotacion(0.4).seguidaDe(Transformacion::traslacion(5, 1)).inversa(), false},
      {"espejo", base.transformada(Transformacion::escala(-1.5, 1).seguidaDe(Transformacion::traslacion(12, 0))),
       Transformacion::escala(-1.5, 1).seguidaDe(Transformacion::traslacion(12, 0)).inversa(), false},
      {"área con espejo", base.transformada(Transformacion::escala(-0.5, 0.5).seguidaDe(Transformacion::traslacion(4, 0)), true),
       Transformacion::escala(-0.5, 0.5).seguidaDe(Transformacion::traslacion(4, 0)).inversa(), false},
      {"cercano", base.conMuestreo(Muestreo::cercano).transformada(Transformacion::escala(3, 2)),
       Transformacion::escala(1.0 / 3, 0.5), true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // The canvas is larger than several of the pictures, so the area around them is checked too.
    auto b = renderBGRA(c.imagen, 24, 12);
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 24; ++x) {
        double px, py;
        c.haciaFuente.aplicar(x + 0.5, y + 0.5, px, py);
        std::array<double, 4> e;
        const Rect ext = c.imagen.extension();
        // Only pixels wholly outside the extent must be empty. With a shift of 0.25 the extent
        // ends at 8.25, so column 8 is still touched and is held to the sampling formula.
        if (x + 1 <= ext.minX() || x >= ext.maxX() || y + 1 <= ext.minY() || y >= ext.maxY()) {
          e = {0, 0, 0, 0};  // nothing outside the extent, whatever the filter reaches
        } else if (c.cercano) {
          // Nearest sampling takes the pixel that contains the point: at a horizontal scale of 3,
          // column 4 maps to 4.5 / 3 = 1.5 and reads source column 1.
          const int sx = static_cast<int>(std::floor(px)), sy = static_cast<int>(std::floor(py));
          e = (sx < 0 || sy < 0 || sx >= 8 || sy >= 6) ? std::array<double, 4>{0, 0, 0, 0} : rgba(rampa(sx, 5 - sy));
        } else {
          e = valor(px, py);
        }
        SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
        esperaCerca(pixel(*b, x, y), e);
      }
    }
  }
}

TEST(Imagen, RecorteFijadoYMosaico) {
  auto px = [](int x, int fila) { return Bgra8{static_cast<std::uint8_t>(10 * x), static_cast<std::uint8_t>(50 * fila), 7, 255}; };
  const Imagen base = imagenDe(4, 3, px);  // rows top-down: y = 2 − fila
  // Gives the source pixel with y counted from the bottom, so the expectations below need no
  // flipping.
  auto fuente = [&](int x, int y) { return px(x, 2 - y); };
  // The crop asks for five rows from y = 1, but the picture has only three, so just rows 1 and 2
  // survive.
  auto recorte = renderBGRA(base.recortada(Rect(1, 1, 2, 5)), 6, 5);
  // The extent is infinite after clamping, so it is cropped to the canvas before drawing.
  auto fijada = renderBGRA(base.fijadaAExtension().recortada(Rect(0, 0, 6, 5)), 6, 5);
  auto mosaico = renderBGRA(base.enMosaico().recortada(Rect(0, 0, 6, 5)), 6, 5);
  auto mosaicoTrasladado = renderBGRA(base.enMosaico(Transformacion::traslacion(1, 2)), 6, 5);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
      const bool dentro = x >= 1 && x < 3 && y >= 1 && y < 3;
      EXPECT_EQ(pixel(*recorte, x, y), dentro ? fuente(x, y) : (Bgra8{0, 0, 0, 0}));
      EXPECT_EQ(pixel(*fijada, x, y), fuente(std::min(x, 3), std::min(y, 2)));
      EXPECT_EQ(pixel(*mosaico, x, y), fuente(x % 4, y % 3));
      // The tiling moved by (1, 2) reads x − 1 and y − 2. Adding one period gives x + 3 and y + 1,
      // which keeps the operands of % from being negative.
      EXPECT_EQ(pixel(*mosaicoTrasladado, x, y), fuente((x + 3) % 4, (y + 1) % 3));
    }
  }
}

TEST(Imagen, RemuestreoConservaUnColorUniformeYPromediaAlReducir) {
  const Imagen gris = imagenDe(40, 30, [](int, int) { return Bgra8{90, 120, 200, 255}; }, true);
  struct Caso {
    const char* nombre;
    Imagen imagen;
    int w, h;
  };
  // The canvas is the scaled size without a partly covered column: 40 × 1.7 × 0.8 is 54.4, so only
  // 54 columns are drawn, while 30 × 1.7 is exactly 51 rows.
  const Caso casos[] = {
      {"lanczos ×0.5", gris.escaladaLanczos(0.5), 20, 15},
      {"lanczos ×1.7 aspecto 0.8", gris.escaladaLanczos(1.7, 0.8), 54, 51},
      {"bicúbica ×2", gris.escaladaBicubica(2), 80, 60},
      {"área ×0.3", gris.transformada(Transformacion::escala(0.3, 0.3), true), 12, 9},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto b = renderBGRA(c.imagen, c.w, c.h);
    // Edges included: they replicate instead of fading to transparent.
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) esperaCerca(pixel(*b, x, y), rgba({90, 120, 200, 255}));
  }
  // A 1-pixel checkerboard halved by area averaging is its mean.
  const Imagen damero = imagenDe(16, 16, [](int x, int f) {
    const std::uint8_t v = (x + f) % 2 ? 255 : 0;
    return Bgra8{v, v, v, 255};
  });
  // Each output pixel covers a 2 × 2 block with two white and two black pixels, so the mean is one
  // half. Sampling a single pixel would give 0 or 1 instead.
  auto b = renderBGRA(damero.transformada(Transformacion::escala(0.5, 0.5), true), 8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) esperaCerca(pixel(*b, x, y), {0.5, 0.5, 0.5, 1});
}

TEST(Imagen, FiltrosDeVecindad) {
  auto centro = [](int x, int f) { return x == 10 && f == 10 ? Bgra8{255, 255, 255, 255} : Bgra8{0, 0, 0, 0}; };
  const Imagen impulso = imagenDe(21, 21, centro);  // the lit pixel is at (10, 10) either way up
  // Box blur of an impulse: (1/(2r+1))² inside the box, nothing outside.
  auto caja = renderBGRA(impulso.desenfoqueCaja(2), 21, 21);
  // The box of radius 2 covers 8…12; the window from 5 to 15 adds three pixels around it to catch
  // any spill. Inside, 1/25 comes to about 10 levels.
  for (int y = 5; y < 16; ++y)
    for (int x = 5; x < 16; ++x) {
      const bool dentro = std::abs(x - 10) <= 2 && std::abs(y - 10) <= 2;
      const double v = dentro ? 1.0 / 25 : 0;
      esperaCerca(pixel(*caja, x, y), {v, v, v, v});
    }
  // Gaussian: mass kept, spread like the sigma asked for.
  auto gauss = renderBGRA(impulso.desenfoqueGaussiano(2), 21, 21);
  // Sums the alpha and its squared distance from column 10; the root of their ratio is the
  // standard deviation along x.
  double masa = 0, momento = 0;
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 21; ++x) {
      const double v = pixel(*gauss, x, y)[3] / 255.0;
      masa += v;
      momento += v * (x - 10) * (x - 10);
    }
  // The tolerance allows for rounding many faint pixels to bytes.
  EXPECT_NEAR(masa, 1.0, 0.1);
  // For sigma 2 the radii are 1, 1 and 2, whose variances 2/3 + 2/3 + 2 give a true spread of
  // about 1.83. The margin has to admit that gap.
  EXPECT_NEAR(std::sqrt(momento / masa), 2.0, 0.35);
  // 3×3 convolution: the weights' first row is the row above.
  std::array<float, 9> arriba{0, 1, 0, 0, 0, 0, 0, 0, 0};
  auto conv = renderBGRA(impulso.convolucion3x3(arriba, 0), 21, 21);
  // Each pixel takes the value of the one above it, so the light at y = 10 shows up at y = 9.
  EXPECT_EQ(pixel(*conv, 10, 9), (Bgra8{255, 255, 255, 255}));
  EXPECT_EQ(pixel(*conv, 10, 10), (Bgra8{0, 0, 0, 0}));
  // Pixellate: each cell takes the colour at its centre.
  auto rampa = [](int x, int) { return Bgra8{0, 0, static_cast<std::uint8_t>(10 * x), 255}; };
  auto pix = renderBGRA(imagenDe(20, 4, rampa).pixelada(4), 20, 4);
  // Cells are four wide and their centre falls on column 2 of each: columns 4 to 7 all show column
  // 6, a red of 60.
  for (int x = 0; x < 20; ++x) EXPECT_EQ(pixel(*pix, x, 1)[2], 10 * (x / 4 * 4 + 2)) << x;
}

// Small radii blur tile by tile; large ones blur the whole extent once. Both
// must give each pixel the covered fraction of its box.
TEST(Imagen, DesenfoqueCajaDeUnRectanguloSegunLaFraccionCubierta) {
  const Imagen blanco = imagenDe(60, 40, [](int, int) { return Bgra8{255, 255, 255, 255}; });
  for (int radio : {3, 20}) {
    SCOPED_TRACE(radio);
    const Imagen r = blanco.desenfoqueCaja(radio);
    // The blur spreads to negative coordinates, so it is shifted by the radius to bring all of it
    // onto the canvas. Tiles of 32 × 16 make the boxes cross tile borders.
    auto b = renderBGRA(r.trasladada(radio, radio), 60 + 2 * radio, 40 + 2 * radio, {.anchoTesela = 32, .altoTesela = 16});
    // Counts how many of the 2r + 1 positions around v fall inside 0…n − 1. With radius 3, v = −1
    // covers −4…2, of which 0, 1 and 2 are inside: 3/7.
    auto fraccion = [&](int v, int n) {
      return (std::min(v + radio, n - 1) - std::max(v - radio, 0) + 1) / double(2 * radio + 1);
    };
    for (int y = -radio; y < 40 + radio; ++y)
      for (int x = -radio; x < 60 + radio; ++x) {
        // The box is separable, so the covered area is the product of both axes: the outermost
        // corner at radius 3 gets 1/7 × 1/7.
        const double f = std::max(0.0, fraccion(x, 60)) * std::max(0.0, fraccion(y, 40));
        SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
        esperaCerca(pixel(*b, x + radio, y + radio), {f, f, f, f});
      }
  }
}

// Three box passes per axis in double, as the engine's Gaussian defines
// them, over a picture padded by `margen` on each side: clamped copies of
// its edges or transparency. Reads beyond the padding take its edge.
std::vector<std::array<double, 4>> cajasDeReferencia(const Imagen& img, int w, int h, int margen, bool fijada,
                                                     const std::array<int, 3>& radios) {
  // The unblurred picture is drawn first and its bytes are the input, so the reference shares the
  // source pixels but none of the blur code.
  auto b = renderBGRA(img, w, h);
  const int W = w + 2 * margen, H = h + 2 * margen;
  std::vector<std::array<double, 4>> v(static_cast<std::size_t>(W) * H);
  auto en = [&](int x, int y) -> std::array<double, 4>& { return v[static_cast<std::size_t>(y) * W + x]; };
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int sx = x - margen, sy = y - margen;
      const bool dentro = sx >= 0 && sx < w && sy >= 0 && sy < h;
      // With repeated edges each padded position takes the nearest border pixel; otherwise the
      // padding starts as zeros.
      en(x, y) = fijada || dentro ? rgba(pixel(*b, std::clamp(sx, 0, w - 1), std::clamp(sy, 0, h - 1)))
                                  : std::array<double, 4>{};
    }
  // All radii run along rows and then along columns, each pass working on the result of the one
  // before.
  for (const bool vertical : {false, true})
    for (int radio : radios) {
      auto copia = v;
      const int largo = vertical ? H : W, otro = vertical ? W : H;
      // One entry longer than the stretched line. Entry 0 stays zero, and the others are
      // overwritten for each line, so the array can be reused without clearing.
      std::vector<std::array<double, 4>> prefijo(static_cast<std::size_t>(largo + 2 * radio + 1));
      for (int o = 0; o < otro; ++o) {
        // Prefix sums over the line stretched by the radius at each end.
        for (int k = -radio; k < largo + radio; ++k) {
          const int q = std::clamp(k, 0, largo - 1);
          // o picks the line and q the position on it: a column when vertical, a row otherwise.
          const auto& p = copia[vertical ? static_cast<std::size_t>(q) * W + o : static_cast<std::size_t>(o) * W + q];
          const auto i = static_cast<std::size_t>(k + radio);
          for (std::size_t c = 0; c < 4; ++c) prefijo[i + 1][c] = prefijo[i][c] + p[c];
        }
        // The window k − radius…k + radius is the difference of two prefix entries. With radius 1
        // and k = 0, entry 3 minus entry 0 adds positions −1, 0 and 1, so the cost per pixel does
        // not depend on the radius.
        for (int k = 0; k < largo; ++k) {
          auto& d = vertical ? en(o, k) : en(k, o);
          for (std::size_t c = 0; c < 4; ++c)
            d[c] = (prefijo[static_cast<std::size_t>(k + 2 * radio + 1)][c] - prefijo[static_cast<std::size_t>(k)][c]) /
                   (2 * radio + 1);
        }
      }
    }
  return v;
}

// A wide Gaussian runs on a coarser grid; it must give what three box
// passes at full size give, to within a level, both on a picture with
// repeated edges (read as bytes) and on a finite one with transparency
// around it (read as floats), on coarse grids of 2, 4 and 8 pixels.
TEST(Imagen, DesenfoqueGaussianoAnchoComoLasCajasATamanoCompleto) {
  const int W = 120, H = 80;
  // Blocks of 23 × 17 do not line up with grids of 2, 4 or 8, so block edges fall inside coarse
  // cells. The ramps stay within a byte: at most 2 × 119 = 238 and 3 × 79 = 237.
  const Imagen cuadros = imagenDe(W, H, [](int x, int y) {
    const bool claro = (x / 23 + y / 17) % 2 == 0;
    return claro ? Bgra8{30, 220, 250, 255} : Bgra8{static_cast<std::uint8_t>(2 * x), 10, static_cast<std::uint8_t>(3 * y), 255};
  });
  struct Caso {
    double sigma;
    std::array<int, 3> radios;  // the boxes that make this sigma at full size
  };
  for (const Caso& c : {Caso{30, {29, 29, 30}}, Caso{50, {49, 50, 50}}, Caso{100, {99, 99, 100}}}) {
    for (const bool fijada : {true, false}) {
      SCOPED_TRACE(testing::Message() << "sigma " << c.sigma << (fijada ? ", edges repeated" : ", finite"));
      // The three passes together reach as far as the sum of their radii, so the padding holds the
      // whole spread: 29 + 29 + 30 + 2 = 90 for sigma 30.
      const int margen = c.radios[0] + c.radios[1] + c.radios[2] + 2;
      const auto esperado = cajasDeReferencia(cuadros, W, H, margen, fijada, c.radios);
      // The finite one is seen with its fading margin.
      const int m = fijada ? 0 : 30;
      const Imagen e = fijada ? cuadros.fijadaAExtension() : cuadros;
      auto obtenido = renderBGRA(e.desenfoqueGaussiano(c.sigma).trasladada(m, m), W + 2 * m, H + 2 * m,
                                 {.anchoTesela = 64, .altoTesela = 48});
      for (int y = 0; y < H + 2 * m; ++y)
        for (int x = 0; x < W + 2 * m; ++x) {
          SCOPED_TRACE(testing::Message() << "(" << x << ", " << y << ")");
          // Turns a canvas position into one in the padded reference: with m = 30 and margen = 90,
          // canvas column 0 is reference column 60.
          const auto& p = esperado[static_cast<std::size_t>(y - m + margen) * (W + 2 * margen) + (x - m + margen)];
          esperaCerca(pixel(*obtenido, x, y), p);
          // Stops at the first bad pixel; a wrong blur would otherwise report thousands.
          if (HasFailure()) return;
        }
    }
  }
}

TEST(Imagen, CuboDeColorInterpolaTrilinealmente) {
  // An inverting table of edge 2 is exactly linear, so trilinear lookup of
  // any colour gives 1 − colour; alpha comes from the pixel.
  auto datos = std::make_shared<std::vector<float>>();
  // Red is the innermost loop because the table expects it to vary fastest. The eight corners give
  // 8 × 4 = 32 floats, the exact size that cuboColor demands.
  for (float b : {0.0f, 1.0f})
    for (float g : {0.0f, 1.0f})
      for (float r : {0.0f, 1.0f}) datos->insert(datos->end(), {1.0f - r, 1.0f - g, 1.0f - b, 1.0f});
  auto px = [](int x, int) { return Bgra8{static_cast<std::uint8_t>(20 * x), 60, static_cast<std::uint8_t>(10 * x), 128}; };
  auto b = renderBGRA(imagenDe(6, 1, px).cuboColor(2, datos), 6, 1);
  for (int x = 0; x < 6; ++x) {
    const auto p = rgba(px(x, 0));
    const double a = p[3];
    // The colour is divided by alpha, inverted and multiplied back, which amounts to a − p: at
    // column 5 a red of 50 under alpha 128 becomes 78.
    esperaCerca(pixel(*b, x, 0), {(1 - p[0] / a) * a, (1 - p[1] / a) * a, (1 - p[2] / a) * a, a});
  }
}

TEST(Imagen, KernelsDeColorYGenerales) {
  auto reg = std::make_shared<RegistroKernels>();
  // The kernel receives n pixels as 4n consecutive floats per input, so one loop treats all
  // channels alike, alpha included.
  reg->registrar(KernelColor{"media", [](std::span<const float* const> e, float* s, int n, std::span<const float> a) {
                               for (int i = 0; i < 4 * n; ++i) s[i] = e[0][i] * a[0] + e[1][i] * (1 - a[0]);
                             }});
  // The second function declares what the kernel reads. It looks one pixel to the left, so the
  // region needed is wider than the one drawn.
  reg->registrar(KernelGeneral{"vecinoIzquierdo",
                               [](const Muestreadores& m, double x, double y, std::span<const float>) {
                                 return m.muestra(0, x - 1, y);
                               },
                               [](int, const Rect& r, std::span<const float>) { return r.agrandado(1, 0); }});
  // Colour and general kernels are looked up separately: a name registered as one kind is not
  // found as the other, and an unknown name gives null.
  EXPECT_EQ(reg->color("inexistente"), nullptr);
  EXPECT_EQ(reg->general("media"), nullptr);
  auto px = [](int x, int) { return Bgra8{static_cast<std::uint8_t>(30 * x), 0, 0, 255}; };
  const Imagen a = imagenDe(5, 1, px);
  const Imagen blanco = Imagen::color({1, 1, 1, 1});
  // The canvas is one column wider than the given extent, which leaves column 5 to show that the
  // infinite white input does not spill over.
  auto media = renderBGRA(Imagen::aplicar(reg->color("media"), a.extension(), {a, blanco}, {0.25f}), 6, 1);
  auto izq = renderBGRA(Imagen::aplicar(reg->general("vecinoIzquierdo"), a.extension(), {a}, {}), 6, 1);
  for (int x = 0; x < 5; ++x) {
    const auto p = rgba(px(x, 0));
    // A quarter of the picture plus three quarters of white: a channel at 0 comes out as 0.75, or
    // 191.
    esperaCerca(pixel(*media, x, 0), {0.25 * p[0] + 0.75, 0.25 * p[1] + 0.75, 0.25 * p[2] + 0.75, 1});
    // Column 0 reads x = −1, outside the input, and so is transparent; each other column shows its
    // left neighbour unchanged.
    EXPECT_EQ(pixel(*izq, x, 0), x == 0 ? (Bgra8{0, 0, 0, 0}) : px(x - 1, 0)) << x;
  }
  EXPECT_EQ(pixel(*media, 5, 0), (Bgra8{0, 0, 0, 0})) << "outside the given extent";
}

TEST(Imagen, HojasNV12YBytes) {
  // Reference decode of BT.709 / BT.601 in both ranges.
  struct Caso {
    MatrizColor matriz;
    RangoColor rango;
    std::uint8_t y, cb, cr;
    std::array<double, 4> esperado;
  };
  // For the 709 red, luma is (63 − 16) / 219 ≈ 0.215 and Cr is (240 − 128) / 224 = 0.5, so red is
  // 0.215 + 1.5748 × 0.5 ≈ 1.002, clamped to 1. The full-range 601 red reaches about 0.996.
  const Caso casos[] = {
      {MatrizColor::bt709, RangoColor::video, 235, 128, 128, {1, 1, 1, 1}},
      {MatrizColor::bt709, RangoColor::video, 16, 128, 128, {0, 0, 0, 1}},
      {MatrizColor::bt709, RangoColor::video, 63, 102, 240, {1, 0, 0, 1}},
      {MatrizColor::bt601, RangoColor::completo, 76, 85, 255, {1, 0, 0, 1}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(testing::Message() << int(c.y) << "/" << int(c.cb) << "/" << int(c.cr));
    auto b = BufferPixeles::crear(4, 2, FormatoPixel::nv12);
    // Fills whole strides, padding included, for both luma rows.
    std::memset(b->plano(0), c.y, b->paso(0) * 2);
    // A 4 × 2 picture has a single chroma row with two Cb, Cr pairs.
    for (int i = 0; i < 2; ++i) {
      b->plano(1)[2 * i] = c.cb;
      b->plano(1)[2 * i + 1] = c.cr;
    }
    b->marcar({PrimariosColor::bt709, TransferenciaColor::bt709, c.matriz, c.rango});
    auto r = renderBGRA(Imagen::desdeBuffer(b), 4, 2);
    // Two levels of tolerance, because the Y, Cb and Cr codes are themselves rounded and do not
    // decode to the pure colour exactly.
    esperaCerca(pixel(*r, 3, 1), c.esperado, 2);
  }
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{10, 20, 30, 40, 50, 60});
  auto r = renderBGRA(Imagen::desdeBytes(3, 2, 3, bytes), 3, 2);
  EXPECT_EQ(pixel(*r, 2, 1), (Bgra8{0, 0, 30, 255}));  // row 0 of the bytes is the top
  // Three rows of three need 9 bytes and only 6 are there, so the result is the empty image.
  EXPECT_TRUE(Imagen::desdeBytes(3, 3, 3, bytes).esVacia()) << "too few bytes for the size";
}

}  // namespace
}  // namespace travia::plataforma

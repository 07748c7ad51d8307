/*
 * Checks the chroma, colour and luma key filters by running them on small pictures with known
 * pixels and comparing the rendered bytes with formulas written out again in the tests. The steps
 * are the same throughout: make a filter context, create the filter with its settings, apply it to
 * a picture, render the result to a buffer and read pixels from it. The chroma and colour key
 * references repeat the default thresholds as literals, so a changed default has to be changed
 * here too.
 */
#include "compositor/filters/FiltrosClave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "testing/compositor/FiltrosPrueba.h"

namespace travia {
namespace {

using plataforma::Imagen;
using plataforma::Rect;
using pruebas::rgbaRecto;

struct Rgb {
  int r, g, b;
};

double byte01(int v) { return v / 255.0; }

// Independent reference of the chroma key on a uniform picture, where every
// neighbour equals the pixel: the distance is the pixel's own.
std::array<double, 4> croma(Rgb key, Rgb c, double sim, double suav, double derrame) {
  // The weights of each row add up to 0, so every grey lands on 0.501961 in both values and
  // brightness alone does not separate two greys.
  auto cromas = [](double r, double g, double b) {
    return std::array<double, 2>{0.439216 * r - 0.398942 * g - 0.040274 * b + 0.501961,
                                 -0.100644 * r - 0.338572 * g + 0.439216 * b + 0.501961};
  };
  const auto k = cromas(byte01(key.r), byte01(key.g), byte01(key.b));
  const double r = byte01(c.r), g = byte01(c.g), b = byte01(c.b);
  const auto q = cromas(r, g, b);
  // Pure red is 0.871 from a green key, which leaves 0.471 after a similarity of 0.4; divided by
  // 0.08 or 0.1 and clamped this is 1, so red stays opaque. The key itself gives -0.4, and the
  // clamp must come before the power because a negative base with exponent 1.5 is NaN.
  const double base = std::hypot(k[0] - q[0], k[1] - q[1]) - sim;
  const double mascara = std::pow(std::clamp(base / suav, 0.0, 1.0), 1.5);
  const double s = std::pow(std::clamp(base / derrame, 0.0, 1.0), 1.5);
  const double gris = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  return {255 * (gris + (r - gris) * s), 255 * (gris + (g - gris) * s), 255 * (gris + (b - gris) * s), 255 * mascara};
}

void esperarCerca(const std::array<int, 4>& obtenido, const std::array<double, 4>& esperado, double tolerancia) {
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(obtenido[c], esperado[c], tolerancia) << "canal " << c;
}

TEST(FiltroClaveCromatica, ColoresUniformesSegunLaFormula) {
  struct Caso {
    const char* nombre;
    DiccionarioAjustes ajustes;
    Rgb key, pixel;
  };
  const DiccionarioAjustes naranja{{"key_color_type", ValorAjuste::texto("custom")},
                                   {"key_color", ValorAjuste::color(0xFFFF8000u)}};
  // The key field is the colour the settings must resolve to: green when they are empty, and green
  // again for the type green with an orange key_color, which counts only with the type custom.
  const Caso casos[] = {
      {"verde puro sobre verde", {}, {0, 255, 0}, {0, 255, 0}},
      {"rojo lejano", {}, {0, 255, 0}, {255, 0, 0}},
      {"piel lejana", {}, {0, 255, 0}, {220, 170, 140}},
      {"verde cercano en el borde", {}, {0, 255, 0}, {40, 150, 60}},
      {"azul", {{"key_color_type", ValorAjuste::texto("blue")}}, {0, 0, 255}, {0, 0, 255}},
      {"naranja personalizado", naranja, {255, 128, 0}, {255, 128, 0}},
      {"naranja no es clave con tipo verde",
       {{"key_color_type", ValorAjuste::texto("green")}, {"key_color", ValorAjuste::color(0xFFFF8000u)}},
       {0, 255, 0},
       {255, 128, 0}},
      {"rojo honrado aunque la lista no lo ofrezca", {{"key_color_type", ValorAjuste::texto("red")}}, {255, 0, 0}, {255, 0, 0}},
  };
  auto ctx = pruebas::contextoFiltro();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto f = ConAjustesComposicion::crear<FiltroClaveCromatica>(c.ajustes);
    const Imagen entrada = pruebas::uniforme(8, 8, static_cast<std::uint8_t>(c.pixel.r),
                                             static_cast<std::uint8_t>(c.pixel.g), static_cast<std::uint8_t>(c.pixel.b));
    const Imagen salida = f->aplicar(entrada, ctx);
    EXPECT_EQ(salida.extension(), entrada.extension());
    auto b = pruebas::renderBGRA(salida, 8, 8);
    // No case sets similarity, smoothness or spill, so these three numbers also pin the filter's
    // defaults.
    const auto esperado = croma(c.key, c.pixel, 0.4, 0.08, 0.1);
    const auto obtenido = rgbaRecto(*b, 4, 4);
    EXPECT_NEAR(obtenido[3], esperado[3], 1.5);
    // Straight colour read back from premultiplied bytes loses precision as alpha falls.
    if (esperado[3] >= 16) esperarCerca(obtenido, esperado, std::max(1.5, 0.75 * 255 / esperado[3]));
  }
}

TEST(FiltroClaveCromatica, SuavidadCeroEsUnBordeDuroYLaOpacidadMultiplica) {
  auto ctx = pruebas::contextoFiltro();
  auto f = ConAjustesComposicion::crear<FiltroClaveCromatica>(
      {{"smoothness", ValorAjuste::numero(0)}, {"spill", ValorAjuste::numero(-5)}, {"opacity", ValorAjuste::numero(0.5)}});
  // Chroma distance just above 0.4 from green: with the 0.0001 floor, fully kept.
  const auto esperado = croma({0, 255, 0}, {128, 150, 128}, 0.4, 0.0001, 0.0001);
  // The distance is about 0.478, well past the hard edge. This guard makes sure that the 128 below
  // comes from 255 × 0.5 alone and not from a point on the ramp.
  ASSERT_GT(esperado[3], 254);
  auto b = pruebas::renderBGRA(f->aplicar(pruebas::uniforme(6, 6, 128, 150, 128), ctx), 6, 6);
  EXPECT_NEAR(pruebas::pixel(*b, 3, 3)[3], 128, 1);
}

// The edge smoothing reads four neighbours between pixels: across a seam
// from green to red each pixel's alpha follows the averaged distances.
TEST(FiltroClaveCromatica, LeeVecinosEnElBorde) {
  auto ctx = pruebas::contextoFiltro();
  // A smoothness of 1000 corresponds to a ramp of width 1 in the reference, wide enough that no
  // distance here reaches full alpha and the averaging stays visible.
  auto f = ConAjustesComposicion::crear<FiltroClaveCromatica>({{"smoothness", ValorAjuste::numero(1000)}});
  const Imagen entrada = Imagen::desdeBuffer(pruebas::bufferBGRA(16, 4, [](int x, int) {
    return x < 8 ? pruebas::Bgra8{0, 255, 0, 255} : pruebas::Bgra8{0, 0, 255, 255};
  }));
  auto b = pruebas::renderBGRA(f->aplicar(entrada, ctx), 16, 4);
  // Reference: the colour at x is red by the share of pixel 8 between the
  // centres 7.5 and 8.5, green for the rest.
  auto distancia = [](double x) {
    const double rojo = std::clamp(x - 7.5, 0.0, 1.0), verde = 1 - rojo;
    const double cr = 0.439216 * rojo - 0.398942 * verde + 0.501961, cb = -0.100644 * rojo - 0.338572 * verde + 0.501961;
    const double kcr = -0.398942 + 0.501961, kcb = -0.338572 + 0.501961;
    return std::hypot(cr - kcr, cb - kcb);
  };
  for (int i = 4; i < 12; ++i) {
    const double x = i + 0.5;
    // Four neighbours weigh 2 each and the centre 1, hence the 9. At i = 8 the samples at 7.5,
    // 9.5, 8 and 9 give 0, 0.871, 0.436 and 0.871 and the centre 0.871, so the average is 0.581
    // and alpha about 20. At i = 7 the average is 0.290, under 0.4, so alpha is 0.
    const double dist =
        (2 * (distancia(x - 1) + distancia(x + 1) + distancia(x - 0.5) + distancia(x + 0.5)) + distancia(x)) / 9;
    const double alfa = 255 * std::pow(std::clamp(dist - 0.4, 0.0, 1.0), 1.5);
    EXPECT_NEAR(pruebas::pixel(*b, i, 2)[3], alfa, 1.5) << i;
  }
}

TEST(FiltroClaveColor, LaClaveYSusVecinosDentroDeLaSimilitudDesaparecen) {
  // Reference: alpha × clamp(max(|k − c| − 0.08, 0) / 0.05, 0, 1).
  auto alfa = [](Rgb k, Rgb c) {
    const double d = std::sqrt(std::pow(byte01(k.r - c.r), 2) + std::pow(byte01(k.g - c.g), 2) +
                               std::pow(byte01(k.b - c.b), 2));
    return 255 * std::clamp(std::max(d - 0.08, 0.0) / 0.05, 0.0, 1.0);
  };
  // (10, 250, 10) is 0.059 from the key, inside 0.08, and vanishes. (0, 230, 0) is 0.098 away,
  // which gives 0.018 / 0.05 = 0.36 and alpha 92; (0, 200, 0) is past the ramp and stays opaque.
  const Rgb casos[] = {{0, 255, 0}, {10, 250, 10}, {0, 230, 0}, {0, 224, 10}, {0, 200, 0}, {200, 30, 90}};
  auto ctx = pruebas::contextoFiltro();
  auto f = ConAjustesComposicion::crear<FiltroClaveColor>();
  for (const Rgb& c : casos) {
    SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
    auto b = pruebas::renderBGRA(f->aplicar(pruebas::uniforme(4, 4, static_cast<std::uint8_t>(c.r),
                                                              static_cast<std::uint8_t>(c.g),
                                                              static_cast<std::uint8_t>(c.b)),
                                            ctx),
                                 4, 4);
    const auto px = rgbaRecto(*b, 1, 1);
    EXPECT_NEAR(px[3], alfa({0, 255, 0}, c), 1);
    if (px[3] > 200) {
      EXPECT_NEAR(px[0], c.r, 1);
      EXPECT_NEAR(px[1], c.g, 1);
      EXPECT_NEAR(px[2], c.b, 1);
    }
  }
}

TEST(FiltroClaveColor, AjusteDeColorTrasLaClave) {
  // Contrast 1 doubles, brightness −0.1 lowers, gamma −1 squares:
  // rgb' = rgb² × 2 − 0.1, clamped.
  auto ctx = pruebas::contextoFiltro();
  auto f = ConAjustesComposicion::crear<FiltroClaveColor>({{"contrast", ValorAjuste::numero(1)},
                                                           {"brightness", ValorAjuste::numero(-0.1)},
                                                           {"gamma", ValorAjuste::numero(-1)}});
  auto b = pruebas::renderBGRA(f->aplicar(pruebas::uniforme(2, 2, 200, 100, 20), ctx), 2, 2);
  const auto px = rgbaRecto(*b, 0, 0);
  // 200 gives 1.13 and is cut to 255, 100 gives 0.208 or about 53, and 20 gives -0.088 and is cut
  // to 0, so both clamps are covered. The order matters: lowering before doubling would turn 100
  // into about 27.
  auto ref = [](int v) { return 255 * std::clamp(std::pow(byte01(v), 2) * 2 - 0.1, 0.0, 1.0); };
  EXPECT_NEAR(px[0], ref(200), 1);
  EXPECT_NEAR(px[1], ref(100), 1);
  EXPECT_NEAR(px[2], ref(20), 1);
  EXPECT_EQ(px[3], 255);
}

TEST(FiltroClaveLuma, UmbralesDeLuminancia) {
  struct Caso {
    const char* nombre;
    DiccionarioAjustes ajustes;
    float gris;
    int alfa;
  };
  // The minimum ramp rises from luma_min to luma_min plus its smoothing, so 0.5 is the midpoint of
  // 0.4 to 0.6 and gives 127.5. The maximum ramp ends at luma_max instead, falling from 0.4 to 0.8
  // in the last case.
  const Caso casos[] = {
      {"por defecto, negro", {}, 0.0f, 255},
      {"por defecto, blanco", {}, 1.0f, 255},
      {"mínimo 0.5 quita lo más oscuro", {{"luma_min", ValorAjuste::numero(0.5)}}, 0.49f, 0},
      {"mínimo 0.5 conserva 0.5", {{"luma_min", ValorAjuste::numero(0.5)}}, 0.5f, 255},
      {"máximo 0.5 conserva 0.5", {{"luma_max", ValorAjuste::numero(0.5)}}, 0.5f, 255},
      {"máximo 0.5 conserva por debajo de 0.50001", {{"luma_max", ValorAjuste::numero(0.5)}}, 0.500005f, 255},
      {"máximo 0.5 quita 0.50002", {{"luma_max", ValorAjuste::numero(0.5)}}, 0.50002f, 0},
      {"suavizado mínimo a mitad de rampa",
       {{"luma_min", ValorAjuste::numero(0.4)}, {"luma_min_smooth", ValorAjuste::numero(0.2)}},
       0.5f,
       128},
      {"suavizado máximo a un cuarto",
       {{"luma_max", ValorAjuste::numero(0.8)}, {"luma_max_smooth", ValorAjuste::numero(0.4)}},
       0.5f,
       // 1 − smoothstep(0.4, 0.8, 0.5) = 1 − (0.25² × 2.5)
       static_cast<int>(std::lround(255 * (1 - 0.0625 * 2.5)))},
  };
  auto ctx = pruebas::contextoFiltro();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto f = ConAjustesComposicion::crear<FiltroClaveLuma>(c.ajustes);
    // The grey is given as a float because some cases differ by far less than a byte step of
    // 1/255; a byte buffer could not tell 0.500005 from 0.50002.
    const Imagen entrada = Imagen::color({c.gris, c.gris, c.gris, 1}).recortada(Rect(0, 0, 4, 4));
    auto b = pruebas::renderBGRA(f->aplicar(entrada, ctx), 4, 4);
    EXPECT_NEAR(pruebas::pixel(*b, 1, 1)[3], c.alfa, 1);
  }
}

}  // namespace
}  // namespace travia

/*
 * Checks the colour correction by rendering small pictures and reading the pixels back. The first
 * test runs a picture covering every channel value at several alphas through the default settings,
 * and the second compares single settings with results worked out by hand from the formula.
 */
#include "compositor/filters/FiltroCorreccionColor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "testing/compositor/FiltrosPrueba.h"

namespace travia {
namespace {

using plataforma::Imagen;

TEST(FiltroCorreccionColor, LosValoresPorDefectoNoCambianLaImagen) {
  auto ctx = pruebas::contextoFiltro();
  auto f = ConAjustesComposicion::crear<FiltroCorreccionColor>();
  // Every channel through its whole range, with alpha too.
  const Imagen entrada = Imagen::desdeBuffer(pruebas::bufferBGRA(256, 4, [](int x, int fila) {
    // Alpha per row: 255, 195, 135 and 75.
    const auto a = static_cast<std::uint8_t>(fila == 0 ? 255 : 255 - 60 * fila);
    // Multiplies by alpha with rounding, as the buffer holds premultiplied colour: 128 at alpha 75
    // is stored as 38.
    auto pm = [&](int v) { return static_cast<std::uint8_t>((v * a + 127) / 255); };
    // Stepping green by 7 still visits all 256 values, since 7 and 256 share no factor, but out of
    // step with red and blue.
    return pruebas::Bgra8{pm(255 - x), pm((x * 7) % 256), pm(x), a};
  }));
  auto antes = pruebas::renderBGRA(entrada, 256, 4);
  auto despues = pruebas::renderBGRA(f->aplicar(entrada, ctx), 256, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 256; ++x)
      for (int c = 0; c < 4; ++c) ASSERT_NEAR(pruebas::pixel(*despues, x, y)[c], pruebas::pixel(*antes, x, y)[c], 1);
}

TEST(FiltroCorreccionColor, CasosSegunLaFormula) {
  struct Caso {
    const char* nombre;
    DiccionarioAjustes ajustes;
    std::array<int, 4> entrada, esperado;  // straight r, g, b, a
  };
  // gamma 1 → exponent 0.5; gamma −1 → exponent 2; on 64/255.
  const int raiz = static_cast<int>(std::lround(255 * std::sqrt(64 / 255.0)));
  // raiz comes to 128 and cuadrado to 16.
  const int cuadrado = static_cast<int>(std::lround(255 * std::pow(64 / 255.0, 2)));
  // Contrast −2 makes the factor −1, so each value v becomes 1 − v and 128 turns into 127.
  // Saturation −1 makes its factor 0 and leaves only the weighted grey. In the multiply case 80 is
  // 128/255, which takes 200 to 100, and in the add case 20 is 32, which takes 100 to 132.
  const Caso casos[] = {
      {"tono 120: rojo a verde", {{"hue_shift", ValorAjuste::numero(120)}}, {255, 0, 0, 255}, {0, 255, 0, 255}},
      {"tono 120: verde a azul", {{"hue_shift", ValorAjuste::numero(120)}}, {0, 255, 0, 255}, {0, 0, 255, 255}},
      {"gamma 1", {{"gamma", ValorAjuste::numero(1)}}, {64, 64, 64, 255}, {raiz, raiz, raiz, 255}},
      {"gamma −1", {{"gamma", ValorAjuste::numero(-1)}}, {64, 64, 64, 255}, {cuadrado, cuadrado, cuadrado, 255}},
      {"opacidad 0.5 reduce el alfa a la mitad", {{"opacity", ValorAjuste::numero(0.5)}}, {200, 100, 50, 200}, {200, 100, 50, 100}},
      {"saturación −1 da gris",
       {{"saturation", ValorAjuste::numero(-1)}},
       {255, 0, 0, 255},
       {79, 79, 79, 255}},  // 0.3086 × 255
      {"multiplicar con alfa 00 como con FF",
       {{"color_multiply", ValorAjuste::color(0x00FF8000u)}},
       {200, 200, 200, 255},
       {200, 100, 0, 255}},
      {"añadir color", {{"color_add", ValorAjuste::color(0xFF202020u)}}, {100, 100, 100, 128}, {132, 132, 132, 128}},
      {"contraste −2 invierte alrededor del gris medio",
       {{"contrast", ValorAjuste::numero(-2)}},
       {255, 0, 128, 255},
       {0, 255, 127, 255}},
  };
  auto ctx = pruebas::contextoFiltro();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Each case gives only the setting it is about, so the others must stay neutral for the
    // expected values to hold.
    auto f = ConAjustesComposicion::crear<FiltroCorreccionColor>(c.ajustes);
    const auto& e = c.entrada;
    const Imagen entrada = pruebas::uniforme(3, 3, static_cast<std::uint8_t>(e[0]), static_cast<std::uint8_t>(e[1]),
                                             static_cast<std::uint8_t>(e[2]), static_cast<std::uint8_t>(e[3]));
    auto b = pruebas::renderBGRA(f->aplicar(entrada, ctx), 3, 3);
    // The input is uniform, so the centre pixel stands for the whole picture.
    const auto px = pruebas::rgbaRecto(*b, 1, 1);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(px[k], c.esperado[k], 2) << "canal " << k;
  }
}

}  // namespace
}  // namespace travia

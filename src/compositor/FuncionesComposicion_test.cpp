/*
 * Tests the composition helpers against values worked out from formulas in the tests themselves,
 * not from stored pictures. Images start as tiny BGRA buffers or flat colours, pass through a
 * helper and are rendered back to bytes. Where a helper should hand back its input, mismaQue
 * checks for the same image rather than for equal pixels. The last tests cover kernel lookup by
 * name and the blocking wait for an asynchronous result.
 */
#include "compositor/FuncionesComposicion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>

#include "compositor/KernelsComposicion.h"
#include "testing/image/ImagenesPrueba.h"

namespace travia {
namespace {

using pruebas::Bgra8;

// Turns B, G, R, A bytes into R, G, B, A fractions of 255; the colours stay premultiplied.
std::array<double, 4> rgba(const Bgra8& p) { return {p[2] / 255.0, p[1] / 255.0, p[0] / 255.0, p[3] / 255.0}; }

// Takes the expected colour as R, G, B, A, with idx finding the entry for each byte of the pixel.
// The tolerance of one step allows for rounding in the renderer.
void esperaCerca(const Bgra8& obtenido, const std::array<double, 4>& e) {
  const int idx[4] = {2, 1, 0, 3};
  for (int c = 0; c < 4; ++c)
    EXPECT_NEAR(obtenido[c], std::floor(std::clamp(e[idx[c]], 0.0, 1.0) * 255 + 0.5), 1) << "canal BGRA " << c;
}

TEST(MezclarComposicion, CadaModoSegunSuFormulaYRecortadoAlFondo) {
  using namespace plataforma;
  // Layer: 3 × 1 at x = 0…2; background: 3 × 1 at x = 1…3. x = 0 has only the
  // layer, x = 3 only the background.
  auto capaPx = [](int x) {
    const Bgra8 t[] = {{40, 200, 100, 200}, {255, 255, 255, 255}, {30, 20, 10, 64}};
    return t[x];
  };
  auto fondoPx = [](int x) {
    const Bgra8 t[] = {{10, 60, 120, 255}, {90, 90, 90, 128}, {200, 10, 150, 255}};
    // x is a position in the blended picture, where the background starts at 1, so only 1…3 are
    // valid here.
    return t[x - 1];
  };
  const Imagen capa = Imagen::desdeBuffer(pruebas::bufferBGRA(3, 1, [&](int x, int) { return capaPx(x); }));
  const Imagen fondo =
      Imagen::desdeBuffer(pruebas::bufferBGRA(3, 1, [&](int x, int) { return fondoPx(x + 1); })).trasladada(1, 0);
  using F = double (*)(double s, double d, double sa, double da);
  // Both functions take premultiplied values. alfa receives the two alphas in place of s and d as
  // well, so normal and aditivo can repeat their colour formula for it.
  struct Caso {
    ModoMezclaElemento modo;
    F color;
    F alfa;
  };
  // Joint coverage of two layers: alphas of 0.5 and 0.5 give 0.75.
  const F uni = [](double, double, double sa, double da) { return sa + da - sa * da; };
  const Caso casos[] = {
      {ModoMezclaElemento::normal, [](double s, double d, double sa, double) { return s + d * (1 - sa); },
       [](double s, double d, double sa, double) { return s + d * (1 - sa); }},
      {ModoMezclaElemento::aditivo, [](double s, double d, double, double) { return std::min(1.0, s + d); },
       [](double s, double d, double, double) { return std::min(1.0, s + d); }},
      {ModoMezclaElemento::sustractivo, [](double s, double d, double, double) { return std::max(d - s, 0.0); },
       [](double, double d, double, double) { return d; }},
      {ModoMezclaElemento::pantalla, [](double s, double d, double, double) { return s + d - s * d; }, uni},
      {ModoMezclaElemento::multiplicar,
       [](double s, double d, double sa, double da) { return s * d + s * (1 - da) + d * (1 - sa); }, uni},
      {ModoMezclaElemento::aclarar,
       [](double s, double d, double sa, double da) { return std::max(s * da, d * sa) + s * (1 - da) + d * (1 - sa); },
       uni},
      {ModoMezclaElemento::oscurecer,
       [](double s, double d, double sa, double da) { return std::min(s * da, d * sa) + s * (1 - da) + d * (1 - sa); },
       uni},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(textoDe(c.modo));
    const Imagen r = mezclarComposicion(capa, fondo, c.modo);
    auto b = pruebas::renderBGRA(r, 5, 1);
    // Five positions cover each combination: x = 0 the layer alone, 1 and 2 both, 3 the background
    // alone, 4 neither. For sustractivo at x = 2, {30, 20, 10} taken from {90, 90, 90} leaves {60,
    // 70, 80} with the background's alpha of 128.
    for (int x = 0; x < 5; ++x) {
      SCOPED_TRACE(x);
      const bool hayCapa = x < 3, hayFondo = x >= 1 && x < 4;
      if (!hayFondo && c.modo != ModoMezclaElemento::normal) {
        EXPECT_EQ(pruebas::pixel(*b, x, 0), (Bgra8{0, 0, 0, 0})) << "cropped to the background";
        continue;
      }
      const auto s = hayCapa ? rgba(capaPx(x)) : std::array<double, 4>{0, 0, 0, 0};
      const auto d = hayFondo ? rgba(fondoPx(x)) : std::array<double, 4>{0, 0, 0, 0};
      std::array<double, 4> e{};
      for (int k = 0; k < 3; ++k) e[k] = c.color(s[k], d[k], s[3], d[3]);
      e[3] = c.alfa(s[3], d[3], s[3], d[3]);
      esperaCerca(pruebas::pixel(*b, x, 0), e);
    }
  }
  // A white layer subtracts to black and keeps the background's alpha.
  auto b = pruebas::renderBGRA(
      mezclarComposicion(imagenColorComposicion({1, 1, 1, 1}, Rect(0, 0, 2, 1)), fondo, ModoMezclaElemento::sustractivo), 4, 1);
  // This layer covers x = 0…1 and the background 1…3, so they meet only at x = 1.
  EXPECT_EQ(pruebas::pixel(*b, 1, 0), (Bgra8{0, 0, 0, 255}));
  EXPECT_EQ(pruebas::pixel(*b, 2, 0), fondoPx(2)) << "where the layer does not reach";
}

TEST(FuncionesComposicion, OpacidadYOrigen) {
  using namespace plataforma;
  const Imagen base = Imagen::desdeBuffer(pruebas::bufferBGRA(4, 2, [](int, int) { return Bgra8{20, 100, 200, 255}; }));
  EXPECT_TRUE(conOpacidadComposicion(base, 0.99995).mismaQue(base));
  EXPECT_TRUE(conOpacidadComposicion(base, 0).esVacia());
  EXPECT_TRUE(conOpacidadComposicion(base, -2).esVacia());
  EXPECT_TRUE(conOpacidadComposicion(base, std::nan("")).esVacia());
  auto b = pruebas::renderBGRA(conOpacidadComposicion(base, 0.5), 4, 2);
  // Opacity scales the premultiplied colour along with alpha: 200/255 × 0.5 = 200/510.
  esperaCerca(pruebas::pixel(*b, 3, 1), {200 / 510.0, 100 / 510.0, 20 / 510.0, 0.5});

  struct Caso {
    const char* nombre;
    Imagen imagen;
    Rect esperada;
    bool misma;
  };
  // The corner at (-10, 5) calls for a shift of (10, -5), and the size must stay 100×100.
  const Imagen desplazada = imagenColorComposicion({1, 0, 0, 1}, Rect(-10, 5, 100, 100));
  const Imagen infinita = Imagen::color({0, 1, 0, 1});
  const Caso casos[] = {
      {"desplazada", desplazada, Rect(0, 0, 100, 100), false},
      {"infinita", infinita, Rect::infinito(), true},
      {"ya en el origen", base, Rect(0, 0, 4, 2), true},
      {"vacía", Imagen(), Rect(), true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const Imagen n = normalizarOrigenComposicion(c.imagen);
    EXPECT_EQ(n.extension(), c.esperada);
    EXPECT_EQ(n.mismaQue(c.imagen), c.misma);
  }
}

TEST(FuncionesComposicion, SuavizadoCubico) {
  // 4 × 0.25³ = 0.0625 checks the first half and 1 − 0.5³ / 2 = 0.9375 the second; -3 and 7 check
  // the clamping.
  const std::pair<double, double> casos[] = {{-3, 0},     {0, 0},      {0.25, 0.0625}, {0.5, 0.5},
                                             {0.75, 0.9375}, {1, 1}, {7, 1}};
  for (auto [x, y] : casos) EXPECT_DOUBLE_EQ(suavizadoCubicoComposicion(x), y) << x;
  EXPECT_EQ(suavizadoCubicoComposicion(std::nan("")), 0);
}

TEST(FuncionesComposicion, ConversionesDeColor) {
  using namespace plataforma;
  const ColorRGBA rojo = ciColorComposicion(0x80FF0000u);
  EXPECT_EQ(rojo, (ColorRGBA{1, 0, 0, 128 / 255.0f}));
  EXPECT_EQ(ciColorComposicion(0x80FF0000u, true), (ColorRGBA{1, 0, 0, 1}));
  EXPECT_EQ(colorDesdeABGRComposicion(0xFF0000FFu), 0xFFFF0000u);
  // Bytes 0x22 and 0x44 trade places, while 0x11 and 0x33 stay.
  EXPECT_EQ(colorDesdeABGRComposicion(0x11223344u), 0x11443322u);
  const auto rgb = rgbComposicion(0x00336699u);
  EXPECT_DOUBLE_EQ(rgb[0], 0x33 / 255.0);
  EXPECT_DOUBLE_EQ(rgb[1], 0x66 / 255.0);
  EXPECT_DOUBLE_EQ(rgb[2], 0x99 / 255.0);
}

TEST(KernelsComposicion, PropiosResuelvenYUnoDesconocidoDetieneElPrograma) {
  // The threadsafe style runs the test binary again for each death check instead of only forking,
  // so threads already running in this process can't upset the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EQ(KernelsComposicion::sustraer()->nombre, "sustraerComposicion");
  EXPECT_EQ(KernelsComposicion::opacidad()->nombre, "opacidadComposicion");
  // The factory answers an unknown name with null, whereas the lookups below end the program with
  // a message.
  EXPECT_EQ(KernelsComposicion::fabrica().color("noExiste"), nullptr);
  EXPECT_DEATH(KernelsComposicion::color("noExiste"), "Composición: kernel inválido\nnoExiste");
  EXPECT_DEATH(KernelsComposicion::general("sustraerComposicion"), "kernel inválido");
}

TEST(EsperarAsyncComposicion, ValorFalloYExcepcion) {
  auto valor = esperarAsyncComposicion<std::string>([](auto fin) {
    // The completion comes from a further thread, possibly after the operation itself has
    // returned; the slot it shares with the waiting caller is still alive then.
    std::thread([fin] { fin(std::string("listo")); }).detach();
  });
  EXPECT_EQ(valor, "listo");
  EXPECT_EQ(esperarAsyncComposicion<int>([](auto fin) { fin(std::nullopt); }), std::nullopt);
  // The operation never calls its completion, so the wait ends only because the helper turns the
  // exception into an empty result.
  EXPECT_EQ(esperarAsyncComposicion<int>([](auto) -> void { throw std::runtime_error("x"); }), std::nullopt);
  EXPECT_EQ(esperarAsyncComposicion<int>([](auto fin) {
              fin(3);
              fin(4);  // only the first completion counts
            }),
            3);
}

}  // namespace
}  // namespace travia

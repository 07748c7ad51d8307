/*
 * Tests the crop, scale and scroll filters on pictures whose colours encode their own coordinates,
 * so an output pixel tells which input pixel it came from. Extents are compared first and then a
 * sample of the rendered pixels, mostly as exact bytes. The scroll tests apply the same filter
 * more than once, because its first frame sets the start time that later frames are measured from.
 */
#include "compositor/filters/FiltrosGeometria.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "testing/compositor/FiltrosPrueba.h"

namespace travia {
namespace {

using plataforma::Imagen;
using plataforma::Rect;

// (x mod 256, y, 7, 255) in straight bytes at (x, y), y upwards.
Imagen cuadricula(int w, int h) {
  // The buffer callback counts rows from the top, so the row is flipped to make green grow
  // upwards. The bytes are in the order blue, green, red, alpha, and heights must stay within 256
  // or two rows would share a value.
  return Imagen::desdeBuffer(pruebas::bufferBGRA(w, h, [h](int x, int fila) {
    return pruebas::Bgra8{7, static_cast<std::uint8_t>(h - 1 - fila), static_cast<std::uint8_t>(x), 255};
  }));
}

TEST(FiltroRecortarRellenar, TamanosYOrigenSegunLosMargenes) {
  struct Caso {
    const char* nombre;
    DiccionarioAjustes ajustes;
    Rect extension;
  };
  // In the absolute case with top 5 and cy 36 the rectangle starts at 100 - 5 - 36 = 59. In the
  // last case it starts at 100 - 10 = 90 and is 300 wide, so columns from 200 on must be
  // transparent.
  const Caso casos[] = {
      {"por defecto", {}, Rect(0, 0, 200, 100)},
      {"relativo, márgenes positivos",
       {{"left", ValorAjuste::numero(10)}, {"top", ValorAjuste::numero(20)}, {"right", ValorAjuste::numero(30)},
        {"bottom", ValorAjuste::numero(5)}},
       Rect(10, 5, 160, 75)},
      {"relativo, izquierda negativa rellena", {{"left", ValorAjuste::numero(-100)}}, Rect(-100, 0, 300, 100)},
      {"relativo, vacío", {{"left", ValorAjuste::numero(150)}, {"right", ValorAjuste::numero(150)}}, Rect()},
      {"absoluto con ancho y alto",
       {{"relative", ValorAjuste::booleano(false)}, {"cx", ValorAjuste::numero(64)}, {"cy", ValorAjuste::numero(36)},
        {"left", ValorAjuste::numero(10)}, {"top", ValorAjuste::numero(5)}},
       Rect(10, 59, 64, 36)},
      {"absoluto sin ancho ni alto: hasta el borde",
       {{"relative", ValorAjuste::booleano(false)}, {"left", ValorAjuste::numero(50)}, {"top", ValorAjuste::numero(40)}},
       Rect(50, 0, 150, 60)},
      {"absoluto, más allá del borde rellena",
       {{"relative", ValorAjuste::booleano(false)}, {"cx", ValorAjuste::numero(300)}, {"cy", ValorAjuste::numero(10)}},
       Rect(0, 90, 300, 10)},
  };
  auto ctx = pruebas::contextoFiltro();
  const Imagen entrada = cuadricula(200, 100);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto f = ConAjustesComposicion::crear<FiltroRecortarRellenar>(c.ajustes);
    const Imagen r = f->aplicar(entrada, ctx);
    EXPECT_EQ(r.extension(), c.extension);
    // An empty result has no pixels to render, and its extent has already been compared.
    if (r.esVacia()) continue;
    // Content stays where it was; beyond the picture is transparent.
    const Imagen movida = r.trasladada(-c.extension.x(), -c.extension.y());
    const int w = static_cast<int>(c.extension.ancho()), h = static_cast<int>(c.extension.alto());
    auto b = pruebas::renderBGRA(movida, w, h);
    for (int y = 0; y < h; y += 7)
      for (int x = 0; x < w; x += 9) {
        // Turns a position in the moved result back into input coordinates; with an extent
        // starting at -100, output x = 0 is input column -100, outside the picture.
        const int ox = x + static_cast<int>(c.extension.x()), oy = y + static_cast<int>(c.extension.y());
        const bool dentro = ox >= 0 && ox < 200 && oy >= 0 && oy < 100;
        const std::array<int, 4> esperado = dentro ? std::array<int, 4>{ox, oy, 7, 255} : std::array<int, 4>{0, 0, 0, 0};
        ASSERT_EQ(pruebas::rgbaRecto(*b, x, y), esperado) << x << "," << y;
      }
  }
}

TEST(FiltroEscaladoAspecto, LecturaDeLaResolucion) {
  struct Caso {
    const char* texto;
    Tamano imagen;
    std::optional<Tamano> esperado;
  };
  const Tamano hd{1920, 1080};
  // Spaces and case are ignored, and pieces that are not numbers are dropped, which is why
  // "16:9:x" works and "ancho x alto" gives nothing. "-16:9" passes the divisor check but is
  // refused for its negative width. The canvas is portrait, so the base_canvas result cannot be
  // confused with the picture's size.
  const Caso casos[] = {
      {"none", hd, std::nullopt},
      {"", hd, std::nullopt},
      {"1280x720", hd, Tamano{1280, 720}},
      {" 1920 X 1080 ", {640, 480}, Tamano{1920, 1080}},
      {"16:9", {1440, 1080}, Tamano{1920, 1080}},
      {"4:3", hd, Tamano{1440, 1080}},
      {"21:9", hd, Tamano{2520, 1080}},
      {"1:1", {3, 3}, Tamano{3, 3}},
      {"2:3", {101, 101}, Tamano{67, 101}},  // 67.33 rounds to 67
      {"1:2", {101, 101}, Tamano{51, 101}},  // 50.5 rounds away from zero
      {"16:0", hd, std::nullopt},
      {"1920x", hd, std::nullopt},
      {"0x720", hd, std::nullopt},
      {"0:9", hd, std::nullopt},
      {"-16:9", hd, std::nullopt},
      {"16:9:x", hd, Tamano{1920, 1080}},
      {"base_canvas", hd, Tamano{1080, 1920}},
      {"BASE_CANVAS", hd, Tamano{1080, 1920}},
      {"ancho x alto", hd, std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(FiltroEscaladoAspecto::tamanoDestino(c.texto, c.imagen, {1080, 1920}), c.esperado);
  }
}

TEST(FiltroEscaladoAspecto, CadaMuestreoDaElTamanoPedidoYUnColorUniformeSeMantiene) {
  auto ctx = pruebas::contextoFiltro(0, {1080, 1920});
  const Imagen entrada = pruebas::uniforme(160, 90, 30, 120, 250);
  // The value "otro" is not a known sampling and must behave as a valid one through the bicubic
  // fallback.
  for (const char* muestreo : {"point", "bilinear", "bicubic", "lanczos", "area", "otro"}) {
    // These cover shrinking both sides by 0.4, enlarging with different factors per axis, and
    // changing only the width: 4:3 at height 90 gives 120 × 90.
    for (const char* resolucion : {"64x36", "base_canvas", "4:3"}) {
      SCOPED_TRACE(testing::Message() << muestreo << " " << resolucion);
      auto f = ConAjustesComposicion::crear<FiltroEscaladoAspecto>(
          {{"sampling", ValorAjuste::texto(muestreo)}, {"resolution", ValorAjuste::texto(resolucion)}});
      const Imagen r = f->aplicar(entrada, ctx);
      // Dereferencing is fine without a check because all three resolutions give a size.
      const auto t = *f->tamanoDestino({160, 90}, ctx.tamanoLienzo);
      ASSERT_EQ(r.extension(), Rect(0, 0, t.ancho, t.alto));
      const int w = static_cast<int>(t.ancho), h = static_cast<int>(t.alto);
      auto b = pruebas::renderBGRA(r, w, h);
      // Interior pixels (edges of the bilinear paths blend with the outside).
      for (int y = 2; y < h - 2; y += std::max(1, h / 7))
        for (int x = 2; x < w - 2; x += std::max(1, w / 7))
          ASSERT_EQ(pruebas::rgbaRecto(*b, x, y), (std::array<int, 4>{30, 120, 250, 255})) << x << "," << y;
    }
  }
  // When the size already matches, the filter must return the very same picture and not an equal
  // copy that went through a resampler.
  auto sinCambio = ConAjustesComposicion::crear<FiltroEscaladoAspecto>({{"resolution", ValorAjuste::texto("160x90")}});
  EXPECT_TRUE(sinCambio->aplicar(entrada, ctx).mismaQue(entrada));
}

TEST(FiltroEscaladoAspecto, PuntoRepiteLosPixelesCercanos) {
  auto ctx = pruebas::contextoFiltro();
  auto f = ConAjustesComposicion::crear<FiltroEscaladoAspecto>(
      {{"sampling", ValorAjuste::texto("point")}, {"resolution", ValorAjuste::texto("40x20")}});
  auto b = pruebas::renderBGRA(f->aplicar(cuadricula(10, 5), ctx), 40, 20);
  // The factor is 4 on both axes, so each input pixel becomes a 4 × 4 block: output columns 4 to 7
  // all show input column 1.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(pruebas::rgbaRecto(*b, x, y), (std::array<int, 4>{x / 4, y / 4, 7, 255})) << x << "," << y;
}

TEST(FiltroDesplazamientoVideo, BucleYSinBucle) {
  // H is a const int with a literal initialiser, so the lambdas below can read it without
  // capturing it.
  const int W = 400, H = 50;
  const Imagen entrada = cuadricula(W, H);
  struct Caso {
    const char* nombre;
    DiccionarioAjustes ajustes;
    double segundos;
    int ancho, alto;
    // Where the output pixel (x, y) comes from in the input, or nothing.
    std::function<std::optional<std::pair<int, int>>(int, int)> origen;
  };
  // In the vertical case the window is 30 rows shorter than the picture and the content has risen
  // 10, so output row 0 shows input row 30 - 10 = 20. Without looping, 250 px of travel leaves
  // only columns 0 to 149 filled, but the output is still 400 wide.
  const Caso casos[] = {
      {"quieto", {}, 3, W, H, [](int x, int y) { return std::optional(std::pair{x, y}); }},
      {"100 px/s en bucle tras 2.5 s", {{"speed_x", ValorAjuste::numero(100)}}, 2.5, W, H,
       [](int x, int y) { return std::optional(std::pair{(x + 250) % 400, y}); }},
      {"hacia arriba con ventana limitada",
       {{"speed_y", ValorAjuste::numero(10)}, {"limit_cx", ValorAjuste::booleano(true)}, {"cx", ValorAjuste::numero(100)},
        {"limit_cy", ValorAjuste::booleano(true)}, {"cy", ValorAjuste::numero(20)}},
       1, 100, 20,
       // The window shows the top-left part of the moved content.
       [](int x, int y) { return std::optional(std::pair{x, (y + (H - 20) - 10 + H) % H}); }},
      {"sin bucle deja transparente lo que se va",
       {{"speed_x", ValorAjuste::numero(100)}, {"loop", ValorAjuste::booleano(false)}}, 2.5, W, H,
       [](int x, int y) {
         return x + 250 < 400 ? std::optional(std::pair{x + 250, y}) : std::nullopt;
       }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto f = ConAjustesComposicion::crear<FiltroDesplazamientoVideo>(c.ajustes);
    // The first frame, at time 10, only sets the start; without it the second frame would be the
    // start and show no movement. Starting away from 0 also shows that elapsed time is used, not
    // the frame time itself.
    auto inicio = pruebas::contextoFiltro(10);
    f->aplicar(entrada, inicio);
    auto ctx = pruebas::contextoFiltro(10 + c.segundos);
    const Imagen r = f->aplicar(entrada, ctx);
    ASSERT_EQ(r.extension(), Rect(0, 0, c.ancho, c.alto));
    auto b = pruebas::renderBGRA(r, c.ancho, c.alto);
    for (int y = 0; y < c.alto; y += 3)
      for (int x = 0; x < c.ancho; x += 7) {
        const auto o = c.origen(x, y);
        // The picture is 400 wide but red is one byte, so column 300 is stored as 44 and the
        // expected column has to wrap in the same way.
        const std::array<int, 4> esperado =
            o ? std::array<int, 4>{o->first % 256, o->second, 7, 255} : std::array<int, 4>{0, 0, 0, 0};
        ASSERT_EQ(pruebas::rgbaRecto(*b, x, y), esperado) << x << "," << y;
      }
  }
}

TEST(FiltroDesplazamientoVideo, ElInicioSobreviveAlCambioDeAjustesYReiniciarLoBorra) {
  auto f = ConAjustesComposicion::crear<FiltroDesplazamientoVideo>({{"speed_x", ValorAjuste::numero(10)}});
  auto t0 = pruebas::contextoFiltro(5);
  f->aplicar(cuadricula(100, 4), t0);
  // Only the speed is replaced over the current settings. Had the start been lost here, every
  // adjustment would make the scroll jump back to its beginning.
  f->establecerAjustes(superponerAjustes(f->ajustes(), {{"speed_x", ValorAjuste::numero(20)}}));
  EXPECT_EQ(f->inicio, 5);
  f->reiniciar();
  EXPECT_FALSE(f->inicio);
  auto t1 = pruebas::contextoFiltro(8);
  // After the reset, the next frame becomes the new start, so 8 replaces the earlier 5.
  f->aplicar(cuadricula(100, 4), t1);
  EXPECT_EQ(f->inicio, 8);
}

}  // namespace
}  // namespace travia

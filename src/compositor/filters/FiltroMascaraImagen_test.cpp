/*
 * Checks the mask filter through rendered pixels: masks are written as PNG files in a test folder,
 * a filter is created with settings pointing at them, and its output is drawn to a BGRA buffer and
 * read back. The tests cover the arithmetic of each mode, the placement of a mask whose shape
 * differs from the picture, tint with opacity, and what happens when no file can be used. Uniform
 * colours let one pixel stand for a whole region.
 */
#include "compositor/filters/FiltroMascaraImagen.h"

#include <gtest/gtest.h>

#include "platform/image/EscritorPNG.h"
#include "testing/compositor/FiltrosPrueba.h"

namespace travia {
namespace {

using plataforma::Imagen;

class FiltroMascaraImagenPrueba : public testing::Test {
 protected:
  pruebas::CarpetaPrueba carpeta;
  ContextoRenderComposicion ctx = pruebas::contextoFiltro();

  // A failed write is reported by EXPECT, so the test continues and the path is still returned.
  std::string png(const std::string& nombre, const Imagen& imagen) {
    const std::string ruta = carpeta.archivo(nombre);
    EXPECT_TRUE(plataforma::guardarPNG(imagen, ruta).has_value());
    return ruta;
  }
};

TEST_F(FiltroMascaraImagenPrueba, MascaraUniformeEnCadaModo) {
  struct Caso {
    const char* nombre;
    const char* tipo;
    std::array<int, 4> mascara;   // straight r, g, b, a of the mask
    std::array<int, 4> esperado;  // straight r, g, b, a for the input (200, 100, 50, 255)
  };
  // Worked from the input (200, 100, 50): multiplying by 128/255 turns 200 into about 100, adding
  // 100 to 200 stops at 255, and subtracting 200 from 100 stops at 0. In the mask modes the colour
  // stays and alpha takes the mask's value, so grey 128 gives alpha 128.
  const Caso casos[] = {
      {"color, blanca", "mask_color_filter.effect", {255, 255, 255, 255}, {200, 100, 50, 255}},
      {"color, negra", "mask_color_filter.effect", {0, 0, 0, 255}, {0, 0, 0, 0}},
      {"color, gris medio", "mask_color_filter.effect", {128, 128, 128, 255}, {200, 100, 50, 128}},
      {"alfa", "mask_alpha_filter.effect", {0, 0, 0, 64}, {200, 100, 50, 64}},
      {"multiplicar", "blend_mul_filter.effect", {128, 255, 0, 255}, {100, 100, 0, 255}},
      {"sumar", "blend_add_filter.effect", {100, 200, 10, 255}, {255, 255, 60, 255}},
      {"restar", "blend_sub_filter.effect", {100, 200, 10, 255}, {100, 0, 40, 255}},
      {"tipo desconocido como máscara de color", "otro", {0, 0, 0, 255}, {0, 0, 0, 0}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const auto& m = c.mascara;
    // The pointer difference is the case's index, which gives each case its own file name.
    const std::string ruta =
        png(std::string("m") + std::to_string(&c - casos) + ".png",
            pruebas::uniforme(8, 8, static_cast<std::uint8_t>(m[0]), static_cast<std::uint8_t>(m[1]),
                              static_cast<std::uint8_t>(m[2]), static_cast<std::uint8_t>(m[3])));
    auto f = ConAjustesComposicion::crear<FiltroMascaraImagen>(
        {{"type", ValorAjuste::texto(c.tipo)}, {"image_path", ValorAjuste::texto(ruta)}});
    // Stops here if decoding failed, since the filter would then pass the input through and the
    // opaque white case would succeed for the wrong reason.
    ASSERT_TRUE(f->cargada());
    // The 8 × 8 mask is scaled by 2 to cover the 16 × 16 input exactly, so there are no bands and
    // (8, 8) lies well inside.
    auto b = pruebas::renderBGRA(f->aplicar(pruebas::uniforme(16, 16, 200, 100, 50), ctx), 16, 16);
    const auto px = pruebas::rgbaRecto(*b, 8, 8);
    // At alpha 0 the straight colour carries no information, so alpha alone is compared.
    if (c.esperado[3] == 0) {
      EXPECT_EQ(px[3], 0);
      continue;
    }
    // The tolerance of 2 absorbs rounding in the 8-bit values.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(px[k], c.esperado[k], 2) << "canal " << k;
  }
}

// Width limits the scale to 19.2, so the mask is 960 rows tall and leaves 60 rows free above and
// below.
TEST_F(FiltroMascaraImagenPrueba, MascaraAncha100x50EnCuadro1080p) {
  const std::string ruta = png("ancha.png", pruebas::uniforme(100, 50, 255, 255, 255));
  struct Caso {
    const char* tipo;
    bool estirar;
    std::array<int, 4> banda;  // straight pixel in the bands above and below
  };
  // In the bands the mask counts as transparent black: masking gives alpha 0, multiplying gives
  // black but keeps the picture's alpha, and adding or subtracting zero changes nothing.
  const Caso casos[] = {
      {"mask_color_filter.effect", false, {0, 0, 0, 0}},
      {"mask_alpha_filter.effect", false, {0, 0, 0, 0}},
      {"blend_mul_filter.effect", false, {0, 0, 0, 255}},
      {"blend_add_filter.effect", false, {200, 100, 50, 255}},
      {"blend_sub_filter.effect", false, {200, 100, 50, 255}},
      // Stretched it covers the picture: no bands.
      {"mask_color_filter.effect", true, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << c.tipo << (c.estirar ? " estirada" : ""));
    auto f = ConAjustesComposicion::crear<FiltroMascaraImagen>({{"type", ValorAjuste::texto(c.tipo)},
                                                                {"image_path", ValorAjuste::texto(ruta)},
                                                                {"stretch", ValorAjuste::booleano(c.estirar)}});
    auto b = pruebas::renderBGRA(f->aplicar(pruebas::uniforme(1920, 1080, 200, 100, 50), ctx), 1920, 1080);
    // Under the white mask, adding saturates each channel at 255 and subtracting takes it to 0,
    // while masking and multiplying leave the picture as it was.
    const std::array<int, 4> dentro =
        std::string(c.tipo) == "blend_add_filter.effect"   ? std::array<int, 4>{255, 255, 255, 255}
        : std::string(c.tipo) == "blend_sub_filter.effect" ? std::array<int, 4>{0, 0, 0, 255}
                                                           : std::array<int, 4>{200, 100, 50, 255};
    // Rows are counted from the bottom: the bands are 0…59 and 1020…1079,
    // sharp, and the picture's own borders are not faded.
    for (int y : {0, 59, 1020, 1079})
      for (int x : {0, 960, 1919}) EXPECT_EQ(pruebas::rgbaRecto(*b, x, y), c.estirar ? dentro : c.banda) << x << "," << y;
    // Rows 60 and 1019 are the first and last that the fitted mask covers, so an error of one row
    // in its placement shows up here.
    for (int y : {60, 540, 1019})
      for (int x : {0, 960, 1919}) EXPECT_EQ(pruebas::rgbaRecto(*b, x, y), dentro) << x << "," << y;
  }
}

// The type is left at its default, the colour mask. The colour's top byte is zero, yet alpha comes
// out near 255 × 0.5 = 128: opacity sets it, not that byte. The red tint keeps 200 and clears the
// other two channels.
TEST_F(FiltroMascaraImagenPrueba, ColorTintaYOpacidad) {
  const std::string ruta = png("blanca.png", pruebas::uniforme(4, 4, 255, 255, 255));
  auto f = ConAjustesComposicion::crear<FiltroMascaraImagen>({{"image_path", ValorAjuste::texto(ruta)},
                                                              {"color", ValorAjuste::color(0x00FF0000u)},
                                                              {"opacity", ValorAjuste::numero(0.5)}});
  auto b = pruebas::renderBGRA(f->aplicar(pruebas::uniforme(4, 4, 200, 100, 50), ctx), 4, 4);
  const auto px = pruebas::rgbaRecto(*b, 1, 1);
  EXPECT_NEAR(px[0], 200, 2);
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(px[2], 0);
  EXPECT_NEAR(px[3], 128, 1);
}

TEST_F(FiltroMascaraImagenPrueba, SinArchivoOArchivoIlegibleDejaPasarYLaMascaraDeCodigoManda) {
  const Imagen e = pruebas::uniforme(4, 4, 10, 20, 30);
  auto f = ConAjustesComposicion::crear<FiltroMascaraImagen>();
  EXPECT_TRUE(f->aplicar(e, ctx).mismaQue(e));
  // This file was never written, so decoding fails and the filter must behave as if no path were
  // set.
  f->establecerAjustes(superponerAjustes(f->ajustes(), {{"image_path", ValorAjuste::texto(carpeta.archivo("no.png"))}}));
  EXPECT_FALSE(f->cargada());
  EXPECT_TRUE(f->aplicar(e, ctx).mismaQue(e));
  // Set by code, moved to the origin, it wins over the (missing) file.
  f->imagenMascara = pruebas::uniforme(2, 2, 0, 0, 0).trasladada(50, 50);
  // A black mask in colour mode gives alpha 0, whereas ignoring it would let the opaque input
  // through.
  auto b = pruebas::renderBGRA(f->aplicar(e, ctx), 4, 4);
  EXPECT_EQ(pruebas::pixel(*b, 1, 1)[3], 0);
}

}  // namespace
}  // namespace travia

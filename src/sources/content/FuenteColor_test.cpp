/*
 * Checks the solid-colour source as the catalogue's factory builds it: how requested sides become
 * a native size, which bytes its colour gives once a scene has composed it, and that new settings
 * rebuild the picture. No test waits for anything, because the picture is published within the
 * constructor and within the settings change.
 */
#include "sources/content/FuenteColor.h"

#include <gtest/gtest.h>

#include "compositor/EscenaRender.h"
#include "sources/CatalogoFuentes.h"
#include "testing/image/ImagenesPrueba.h"

namespace travia {
namespace {

using V = ValorAjuste;

std::shared_ptr<FuenteMedios> color(DiccionarioAjustes a) { return CatalogoFuentes::crearFuente("fuente_color", a); }

TEST(FuenteColor, ElTamanoSeRedondeaYNuncaBajaDeUnPixel) {
  struct Caso {
    double ancho, alto;
    Tamano esperado;
  };
  // Sides are rounded first and limited afterwards: 0.4 rounds to 0 and is raised to 1, 720.5 goes
  // up to 721, 2.49 drops to 2, -30 is raised to 1 and 1e9 is cut to 16384.
  for (const auto& c : {Caso{0.4, 720.5, {1, 721}}, Caso{-30, 2.49, {1, 2}}, Caso{1e9, 1079.5, {16384, 1080}}}) {
    auto f = color({{"ancho", V::numero(c.ancho)}, {"alto", V::numero(c.alto)}});
    ASSERT_TRUE(f);
    EXPECT_EQ(f->tamanoNativo(), c.esperado) << c.ancho << " x " << c.alto;
    ASSERT_TRUE(f->imagenActual());
    EXPECT_EQ(f->imagenActual()->extension(), plataforma::Rect(0, 0, c.esperado.ancho, c.esperado.alto));
  }
  EXPECT_EQ(color({})->tamanoNativo(), (Tamano{1920, 1080}));
}

// The colour as it comes out of a composed scene, premultiplied B, G, R, A.
TEST(FuenteColor, ElColorLlegaExactoAlLienzo) {
  struct Caso {
    std::optional<std::uint32_t> argb;
    pruebas::Bgra8 esperado;
  };
  // Premultiplying shows in the last case: alpha 0x80 scales red 0xFF to 0x80, while the opaque
  // colours keep their channels.
  for (const auto& c : {Caso{std::nullopt, {0xD1, 0xD1, 0xD1, 0xFF}}, Caso{0xFF3366CCu, {0xCC, 0x66, 0x33, 0xFF}},
                        Caso{0xFF000000u, {0, 0, 0, 0xFF}}, Caso{0x80FF0000u, {0, 0, 0x80, 0x80}}}) {
    DiccionarioAjustes a{{"ancho", V::numero(10)}, {"alto", V::numero(6)}};
    if (c.argb) a["color"] = V::color(*c.argb);
    EscenaRender escena("e", {16, 8});
    escena.agregar(color(a));
    auto img = escena.imagenActual();
    ASSERT_TRUE(img);
    auto b = pruebas::renderBGRA(*img, 16, 8);
    // Top-left origin in the scene, y up in the image: the 10 x 6 block holds
    // rows 2…7 counted from the bottom.
    for (int y = 2; y < 8; ++y)
      for (int x = 0; x < 10; ++x) ASSERT_EQ(pruebas::pixel(*b, x, y), c.esperado) << x << "," << y;
    // These two pixels touch the block from outside, one just right of its last column and one
    // just under its lowest row, so a block one pixel too large would fail here.
    EXPECT_EQ(pruebas::pixel(*b, 10, 7), (pruebas::Bgra8{0, 0, 0, 0}));
    EXPECT_EQ(pruebas::pixel(*b, 0, 1), (pruebas::Bgra8{0, 0, 0, 0}));
  }
}

TEST(FuenteColor, CadaCambioDeAjustesRehaceLaImagen) {
  auto f = color({{"ancho", V::numero(4)}, {"alto", V::numero(4)}});
  f->establecerAjustes({{"color", V::color(0xFF00FF00u)}, {"ancho", V::numero(3)}, {"alto", V::numero(2)}});
  EXPECT_EQ(f->tamanoNativo(), (Tamano{3, 2}));
  auto b = pruebas::renderBGRA(*f->imagenActual(), 3, 2);
  EXPECT_EQ(pruebas::pixel(*b, 2, 1), (pruebas::Bgra8{0, 0xFF, 0, 0xFF}));
}

}  // namespace
}  // namespace travia

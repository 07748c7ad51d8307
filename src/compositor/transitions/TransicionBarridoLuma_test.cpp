/*
 * Checks the luma patterns byte by byte, their cache and file loading, and the wipe built on them.
 * The wipe is compared with a second implementation of its formula on two flat colours, where the
 * only thing that varies across the picture is the pattern. The file test runs ffmpeg as a child
 * process to make its images, so it needs that program. The last test covers patterns that cannot
 * be loaded.
 */
#include "compositor/transitions/TransicionBarridoLuma.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>

#include "compositor/transitions/CatalogoTransiciones.h"
#include "compositor/transitions/GeneradorImagenesLuma.h"
#include "testing/ProcesoHijo.h"
#include "testing/RecursosPrueba.h"
#include "testing/image/ImagenesPrueba.h"

namespace travia {
namespace {

using plataforma::Imagen;
namespace G = GeneradorImagenesLuma;
constexpr int An = G::ancho, Al = G::alto;

// The bytes are stored row after row without padding, so the offset is the row times the width
// plus the column.
std::uint8_t byteEn(const std::vector<std::uint8_t>& b, int fila, int col) {
  return b[static_cast<std::size_t>(fila) * An + static_cast<std::size_t>(col)];
}

TEST(GeneradorImagenesLuma, BytesDeLosPatrones) {
  const auto lineal = G::generar("linear-h");
  ASSERT_EQ(lineal.size(), 518400u);
  EXPECT_EQ(byteEn(lineal, 0, 0), 0);
  EXPECT_EQ(byteEn(lineal, 0, An - 1), 255);
  // A horizontal ramp does not depend on y, so the remaining rows must equal row 0 exactly.
  for (int f = 1; f < Al; ++f) {
    ASSERT_TRUE(std::equal(lineal.begin(), lineal.begin() + An, lineal.begin() + f * An)) << "fila " << f;
  }
  const auto puertas = G::generar("barndoor-h");
  for (int f : {0, Al / 2, Al - 1}) {
    // The two middle columns lie half a pixel either side of the centre: 2 * 0.5 / 960 * 255 is
    // about 0.27, which rounds to 0 in both.
    EXPECT_EQ(byteEn(puertas, f, An / 2 - 1), 0);
    EXPECT_EQ(byteEn(puertas, f, An / 2), 0);
    EXPECT_EQ(byteEn(puertas, f, 0), 255);
    EXPECT_EQ(byteEn(puertas, f, An - 1), 255);
  }
  EXPECT_TRUE(G::generar("Linear-h").empty());

  // The clock's angle is 0 straight up from the centre (towards row 0) and
  // grows clockwise to just under 1; it never reaches 1.
  EXPECT_NEAR(G::valor("clock", 0.5, 0.1), 0, 1e-12);
  EXPECT_NEAR(G::valor("clock", 0.9, 0.5), 0.25, 1e-12);
  EXPECT_NEAR(G::valor("clock", 0.5, 0.9), 0.5, 1e-12);
  EXPECT_GT(G::valor("clock", 0.4999, 0.1), 0.999);
  // Steps of 7 rows and 5 columns sample the whole picture without evaluating each of its 518400
  // pixels.
  for (int f = 0; f < Al; f += 7) {
    for (int c = 0; c < An; c += 5) ASSERT_LT(G::valor("clock", (c + 0.5) / An, (f + 0.5) / Al), 1.0);
  }

  // 16 × 9 cells, each a ramp over half the range, alternating like a chessboard.
  const auto tablero = G::generar("checkerboard-small");
  for (int cy = 0; cy < 9; ++cy) {
    for (int cx = 0; cx < 16; ++cx) {
      // A cell is 960 / 16 = 60 pixels wide and 540 / 9 = 60 high. The test reads its middle row
      // at the first and last column, whose centres lie 0.5 / 60 and 59.5 / 60 of the way across.
      const int f = cy * 60 + 30, c0 = cx * 60, c1 = cx * 60 + 59;
      const double base = (cx + cy) % 2 ? 127.5 : 0;
      EXPECT_NEAR(byteEn(tablero, f, c0), base + 127.5 * (0.5 / 60), 1) << cx << "," << cy;
      EXPECT_NEAR(byteEn(tablero, f, c1), base + 127.5 * (59.5 / 60), 1) << cx << "," << cy;
    }
  }
  // Every pattern of the table generates; the clamped ones stay in range.
  for (const auto& [id, nombre] : G::tipos()) EXPECT_EQ(G::generar(id).size(), 518400u) << id;
  EXPECT_EQ(G::tipos().size(), 28u);
}

TEST(GeneradorImagenesLuma, CacheYArchivos) {
  const auto l1 = G::imagen("linear-h");
  const auto l2 = G::imagen("linear-h");
  ASSERT_TRUE(l1 && l2);
  // The second request must return the very picture kept from the first, not an equal one built
  // again.
  EXPECT_TRUE(l1->mismaQue(*l2));
  EXPECT_EQ(l1->extension(), plataforma::Rect(0, 0, An, Al));
  EXPECT_FALSE(G::imagen("nada"));

  pruebas::CarpetaTemporal carpeta("luma");
  // Writes a single grey frame of 32 × 18 to the given name; ffmpeg picks the format from the
  // extension. The size differs from the built-in patterns, so the check on the extent shows that
  // the file was really the source.
  const auto hacer = [&](const std::string& nombre) {
    pruebas::OpcionesProceso o;
    o.argumentos = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=gray:size=32x18", "-frames:v", "1",
                    (carpeta.ruta() / nombre).string()};
    const auto r = pruebas::ejecutarProceso(o, std::chrono::seconds(60));
    ASSERT_TRUE(r && r->codigo == 0);
  };
  const std::string jpg = (carpeta.ruta() / "patron.jpg").string();
  EXPECT_FALSE(G::imagen(jpg));  // missing: no entry is kept…
  hacer("patron.jpg");
  const auto cargado = G::imagen(jpg);  // …so it loads once the file exists
  ASSERT_TRUE(cargado);
  EXPECT_EQ(cargado->extension(), plataforma::Rect(0, 0, 32, 18));
  hacer("MAYUS.PNG");
  EXPECT_FALSE(G::imagen((carpeta.ruta() / "MAYUS.PNG").string()));  // suffixes are case-sensitive
}

constexpr int anchoBarrido = 96, altoBarrido = 6;
// The colours differ in blue, green and red, so a wrong mix shows in three channels; alpha is 255
// in both and must stay so.
const std::array<double, 4> kA{200, 40, 10, 255}, kB{0, 120, 240, 255};

// The reference wipe for a pattern value `luma` in 0…1.
std::array<double, 4> esperado(double luma, double p, double suav, bool inv) {
  if (inv) luma = 1 - luma;
  const double t = p * (1 + suav);
  // The same three cases as the kernel, in double precision. Testing the two ends first also keeps
  // a softness of 0 from dividing by zero.
  const double w = luma <= t - suav ? 1 : luma >= t ? 0 : (t - luma) / suav;
  std::array<double, 4> r;
  for (int i = 0; i < 4; ++i) r[i] = kA[i] + w * (kB[i] - kA[i]);
  return r;
}

Imagen plano(const std::array<double, 4>& c, int w, int h) {
  return Imagen::desdeBuffer(pruebas::bufferBGRA(w, h, [&](int, int) {
    return pruebas::Bgra8{static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                          static_cast<std::uint8_t>(c[2]), static_cast<std::uint8_t>(c[3])};
  }));
}

TEST(TransicionBarridoLuma, SuavizadoEInversionContraLaFormula) {
  ContextoRenderComposicion c(nullptr, 0, {anchoBarrido, altoBarrido}, 30);
  const Imagen a = plano(kA, anchoBarrido, altoBarrido), b = plano(kB, anchoBarrido, altoBarrido);
  struct Caso {
    double suavidad;  // as stored
    bool invertir;
  };
  // Covers a narrow and a wide edge, inversion, a hard edge, and a negative softness, which must
  // act like 0.
  for (const Caso caso : {Caso{0.03, false}, Caso{0.2, false}, Caso{0.2, true}, Caso{0, false}, Caso{-0.5, true}}) {
    auto t = TransicionRender::crear<TransicionBarridoLuma>(
        {{"luma_softness", ValorAjuste::numero(caso.suavidad)}, {"luma_invert", ValorAjuste::booleano(caso.invertir)}});
    // The stored value goes to the transition unchanged; only the expectation is raised to 0, so
    // the clamping under test is the transition's own.
    const double suav = std::max(caso.suavidad, 0.0);
    for (double p : {0.0, 0.25, 0.5, 1.0}) {
      SCOPED_TRACE("suavidad " + std::to_string(caso.suavidad) + " invertir " + std::to_string(caso.invertir) +
                   " progreso " + std::to_string(p));
      const auto img = pruebas::renderBGRA(t->mezclar(a, b, p, c), anchoBarrido, altoBarrido);
      for (int x = 0; x < anchoBarrido; ++x) {
        // The stretched "linear-h" pattern is (x + 0.5) / anchoBarrido at a canvas pixel
        // within a byte; skip pixels that close to a hard edge.
        const double luma = (x + 0.5) / anchoBarrido;
        const double lv = caso.invertir ? 1 - luma : luma, tt = p * (1 + suav);
        // Leaves out pixels near both ends of the soft edge, at tt and tt - suav. The margin of
        // 0.01 is about one canvas pixel (1 / 96) and more than two byte steps of the pattern (1 /
        // 255 each).
        if (std::abs(lv - tt) < 0.01 || std::abs(lv - (tt - suav)) < 0.01) continue;
        const auto e = esperado(luma, p, suav, caso.invertir);
        for (int y = 0; y < altoBarrido; ++y) {
          const auto px = pruebas::pixel(*img, x, y);
          for (int i = 0; i < 4; ++i) ASSERT_NEAR(px[i], e[i], 3) << "x " << x << " canal " << i;
        }
      }
    }
  }
}

TEST(TransicionBarridoLuma, SinPatronEsUnFundido) {
  ContextoRenderComposicion c(nullptr, 0, {anchoBarrido, altoBarrido}, 30);
  const Imagen a = plano(kA, anchoBarrido, altoBarrido), b = plano(kB, anchoBarrido, altoBarrido);
  // Three ways to have no pattern: a path with a valid suffix but no file, a suffix in capitals,
  // and an id outside the table.
  for (const char* v : {"/no/existe/patron.jpg", "patron.PNG", "desconocido"}) {
    auto t = CatalogoTransiciones::crear("wipe_transition");
    ASSERT_TRUE(t);
    t->establecerAjustes({{"luma_image", ValorAjuste::texto(v)}});
    const auto img = pruebas::renderBGRA(t->mezclar(a, b, 0.25, c), anchoBarrido, altoBarrido);
    // A wipe at 0.25 would show different colours at the left, middle and right. A fade gives the
    // same mix in all three: blue is 0.75 * 200 = 150 and red 7.5 + 60 = 67.5.
    for (int x : {0, anchoBarrido / 2, anchoBarrido - 1}) {
      const auto px = pruebas::pixel(*img, x, 2);
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(px[i], 0.75 * kA[i] + 0.25 * kB[i], 2) << v << " x " << x;
    }
  }
}

}  // namespace
}  // namespace travia

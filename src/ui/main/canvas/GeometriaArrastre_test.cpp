/*
 * Checks the drag rules and the canvas fit by value, with no widget. The drag cases run from one
 * table through a single loop, all with the same canvas and snap radius; the second test derives
 * that radius from a view of the same canvas.
 */
#include "ui/main/canvas/GeometriaArrastre.h"

#include <gtest/gtest.h>

namespace travia {
namespace {

// A 1280×720 canvas shown in a 640×360 view: s = 0.5, so the pick radius is 20 canvas pixels.
constexpr Tamano lienzoArrastre{1280, 720};
// Wide enough to tell a snap from a plain move: a left edge at 15 snaps to 0, while one at 350
// stays.
constexpr double radioArrastre = 20;

TEST(GeometriaArrastre, MoverYRedimensionar) {
  struct Caso {
    const char* nombre;
    InicioArrastre a;
    Punto p;
    bool independiente;
    ResultadoArrastre esperado;
  };
  // Item 200×100 at (300, 200), grabbed at (1000, 1000); its snaps: x 0/1080/540, y 0/620/310.
  const auto desde = [](Punto posicion, Tamano escala, std::optional<int> esquina, Tamano tamano = {200, 100}) {
    // Every drag starts at (1000, 1000), so a case's pointer minus 1000 is its movement: (1050,
    // 1030) means 50 right and 30 down.
    return InicioArrastre{{1000, 1000}, posicion, escala, esquina, tamano};
  };
  // In the corner 1 case the pointer moves by (50, -20): the width factor is 250 / 200 = 1.25, the
  // height factor 120 / 100 = 1.2, and y goes from 200 to 180 so the bottom edge stays at 300. In
  // the minimum case the factors are -1 and -2, and both scales end at 0.02.
  const std::vector<Caso> casos{
      {"mover sin imán", desde({300, 200}, {1, 1}, {}), {1050, 1030}, false, {{350, 230}, {1, 1}}},
      {"imán al borde izquierdo", desde({30, 200}, {1, 1}, {}), {985, 1000}, false, {{0, 200}, {1, 1}}},
      {"imán al borde derecho", desde({1000, 200}, {1, 1}, {}), {1070, 1000}, false, {{1080, 200}, {1, 1}}},
      {"imán al centro en y", desde({300, 300}, {1, 1}, {}), {1000, 1015}, false, {{300, 310}, {1, 1}}},
      {"esquina del lienzo: los dos ejes", desde({1000, 600}, {1, 1}, {}), {1075, 1015}, false,
       {{1080, 620}, {1, 1}}},
      // 1260 wide: the left edge (0) and the centre (10) both apply; the centre comes later and wins.
      {"el centro gana al borde", desde({300, 200}, {1, 1}, {}, {1260, 100}), {705, 1000}, false,
       {{10, 200}, {1, 1}}},
      {"un espejo mide con el valor absoluto", desde({1000, 200}, {-1, 1}, {}), {1070, 1000}, false,
       {{1080, 200}, {-1, 1}}},
      {"esquina 2 uniforme", desde({300, 200}, {1, 1}, 2), {1100, 1010}, false, {{300, 200}, {1.5, 1.5}}},
      {"esquina 2 con Shift", desde({300, 200}, {1, 1}, 2), {1100, 1010}, true, {{300, 200}, {1.5, 1.1}}},
      {"esquina 0 mueve x e y", desde({300, 200}, {1, 1}, 0), {900, 1000}, false, {{200, 150}, {1.5, 1.5}}},
      {"esquina 1 mueve y", desde({300, 200}, {1, 1}, 1), {1050, 980}, true, {{300, 180}, {1.25, 1.2}}},
      {"esquina 3 mueve x", desde({300, 200}, {1, 1}, 3), {950, 1050}, true, {{250, 200}, {1.25, 1.5}}},
      {"nunca bajo 0.02", desde({300, 200}, {1, 1}, 2), {600, 700}, false, {{300, 200}, {0.02, 0.02}}},
      {"un eje en espejo conserva su signo", desde({300, 200}, {-1, 1}, 1), {1100, 1000}, false,
       {{300, 150}, {-1.5, 1.5}}},
      {"tamaño cero: mueve", desde({300, 200}, {1, 1}, 2, {0, 100}), {1050, 1030}, false, {{350, 230}, {1, 1}}},
      {"escala cero: mueve", desde({300, 200}, {0, 1}, 2), {1050, 1030}, false, {{350, 230}, {0, 1}}},
  };
  for (const auto& c : casos) {
    // Names the case in any failure, since all of them share the same checks.
    SCOPED_TRACE(c.nombre);
    const auto r = arrastrar(c.a, c.p, c.independiente, lienzoArrastre, radioArrastre);
    // Compares within a few units of rounding, as factors such as 1.1 have no exact binary form.
    EXPECT_DOUBLE_EQ(r.posicion.x, c.esperado.posicion.x);
    EXPECT_DOUBLE_EQ(r.posicion.y, c.esperado.posicion.y);
    EXPECT_DOUBLE_EQ(r.escala.ancho, c.esperado.escala.ancho);
    EXPECT_DOUBLE_EQ(r.escala.alto, c.esperado.escala.alto);
  }
}

TEST(GeometriaArrastre, EncajeYRadio) {
  // The height limits the fit: 360 / 720 = 0.5 is less than 700 / 1280. The canvas is then 640
  // wide, leaving 60 points, 30 on each side.
  const auto e = encajeLienzo({700, 360}, lienzoArrastre);
  EXPECT_DOUBLE_EQ(e.escala, 0.5);
  EXPECT_DOUBLE_EQ(e.x, 30);
  EXPECT_DOUBLE_EQ(e.y, 0);
  EXPECT_DOUBLE_EQ(e.radio(), 20);
  // (130 - 30) / 0.5 = 200 and 50 / 0.5 = 100; the next line goes back the same way.
  EXPECT_EQ(e.aLienzo({130, 50}), (Punto{200, 100}));
  EXPECT_EQ(e.aVista({200, 100}), (Punto{130, 50}));
  // No canvas size: the whole area, one to one.
  const auto sin = encajeLienzo({640, 360}, {0, 0});
  EXPECT_DOUBLE_EQ(sin.escala, 1);
  EXPECT_DOUBLE_EQ(sin.radio(), 10);
}

}  // namespace
}  // namespace travia

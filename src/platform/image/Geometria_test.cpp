/*
 * Checks the rectangle operations against a table of edge cases, and transforms by a round trip
 * through the inverse and by inputs that esValida must reject.
 */
#include "platform/image/Geometria.h"

#include <gtest/gtest.h>

namespace travia::plataforma {
namespace {

TEST(Rect, OperacionesConInfinitoYVacio) {
  const Rect inf = Rect::infinito();
  const Rect a(0, 0, 100, 50);
  struct Caso {
    const char* nombre;
    Rect obtenido, esperado;
  };
  // The rotation row maps (x, y) to (-y, x), so a 100 by 50 rectangle covers x from -50 to 0 and y
  // from 0 to 100.
  const Caso casos[] = {
      {"infinito ∩ a", inf.interseccion(a), a},
      {"a ∪ vacío", a.union_(Rect()), a},
      {"disjuntos", a.interseccion(Rect(200, 0, 10, 10)), Rect()},
      {"tamaño negativo", Rect(10, 10, -10, -10), Rect(0, 0, 10, 10)},
      {"traslado", a.trasladado(-10, 5), Rect(-10, 5, 100, 50)},
      {"infinito trasladado", inf.trasladado(3, 4), inf},
      {"escala de infinito", Transformacion::escala(2, 3).aplicar(inf), inf},
      {"rotación 90°", Transformacion{0, 1, -1, 0, 0, 0}.aplicar(a), Rect(-50, 0, 50, 100)},
      {"NaN", Rect(std::nan(""), 0, 1, 1), Rect()},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(c.obtenido, c.esperado);
  }
  EXPECT_TRUE(inf.esInfinito());
  EXPECT_TRUE(inf.contiene(a));
  EXPECT_FALSE(a.contiene(inf));
}

TEST(Transformacion, InversaYValidez) {
  const Transformacion t = Transformacion::escala(2, 0.5).seguidaDe(Transformacion::rotacion(0.3)).seguidaDe(
      Transformacion::traslacion(7, -3));
  // The inverse is only meaningful once this holds; here the determinant is 2 · 0.5 = 1, which
  // rotation and translation leave unchanged apart from rounding.
  ASSERT_TRUE(t.esValida());
  double x, y, xi, yi;
  t.aplicar(12.5, -4, x, y);
  t.inversa().aplicar(x, y, xi, yi);
  EXPECT_NEAR(xi, 12.5, 1e-9);
  EXPECT_NEAR(yi, -4, 1e-9);
  EXPECT_FALSE(Transformacion::escala(0, 1).esValida());
  EXPECT_FALSE((Transformacion{1, 0, 0, 1, std::nan(""), 0}.esValida()));
  EXPECT_FALSE((Transformacion{1, 2, 2, 4, 0, 0}.esValida()));  // singular
}

}  // namespace
}  // namespace travia::plataforma

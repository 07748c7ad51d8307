/*
 * Checks how capture settings are described and held to their rows: when a condition shows a row,
 * what control each builder makes, and which stored values survive. Conditions look in the stored
 * dictionary first and in the defaults second. Number rows are used in two ways:
 * acotarAjustesEsquema edits a whole dictionary in place, while rangosEsquema gathers ranges that
 * acotarNumeroEsquema applies to one value at a time. The last tests fix the order of a dynamic
 * list's options and the texts of OrigenOpcionesCaptura.
 */
#include "foundation/DescripcionAjusteCaptura.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace travia {
namespace {

using V = ValorAjuste;
using C = ControlAjusteCaptura;

TEST(CondicionAjusteCaptura, ValorActualODefecto) {
  // The values after the key are alternatives: the condition holds when the current value equals
  // either of them.
  const auto si = siPropComposicion("modo", V::texto("a"), V::texto("b"));
  EXPECT_EQ(si, (CondicionAjusteCaptura{"modo", {V::texto("a"), V::texto("b")}}));
  struct Caso {
    const char* nombre;
    DiccionarioAjustes ajustes;
    DiccionarioAjustes porDefecto;
    bool visible;
  };
  // A number never matches a text, a stored value that fails hides the row even if the default
  // would match, and a key absent from both dictionaries hides it too.
  const std::vector<Caso> casos = {
      {"otro texto", {{"modo", V::texto("c")}}, {}, false},
      {"otro caso", {{"modo", V::numero(1)}}, {}, false},
      {"segundo valor", {{"modo", V::texto("b")}}, {}, true},
      {"el ajuste gana al defecto", {{"modo", V::texto("c")}}, {{"modo", V::texto("a")}}, false},
      {"defecto cuando falta", {}, {{"modo", V::texto("a")}}, true},
      {"falta en ambos", {{"otra", V::texto("a")}}, {{"otra", V::texto("a")}}, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(si.seCumple(c.ajustes, c.porDefecto), c.visible);
  }
}

TEST(CondicionAjusteCaptura, ValorActualDeUnTipoInesperadoGanaAlDefecto) {
  const DiccionarioAjustes porDefecto = {{"color", V::color(0xFF112233u)}, {"solo_defecto", V::numero(3)}};
  const DiccionarioAjustes ajustes = {{"color", V::texto("rojo")}};
  // A text stored under a colour key is what the editor shows (through its
  // fallback), never the default colour behind it.
  ASSERT_NE(valorActualAjuste(ajustes, porDefecto, "color"), nullptr);
  EXPECT_EQ(*valorActualAjuste(ajustes, porDefecto, "color"), V::texto("rojo"));
  EXPECT_EQ(*valorActualAjuste(ajustes, porDefecto, "solo_defecto"), V::numero(3));
  // A key in neither dictionary gives a null pointer, so a caller has to check the result before
  // dereferencing it.
  EXPECT_EQ(valorActualAjuste(ajustes, porDefecto, "ninguno"), nullptr);
}

TEST(DescripcionAjusteCaptura, Constructores) {
  const auto lista = listaPropComposicion("k", "Etiqueta", {{"uno", "One"}, {"dos", "Two"}});
  // como gives a pointer to the requested kind of control, asserted non-null here because the next
  // check dereferences it.
  const auto* l = lista.control.como<C::Lista>();
  ASSERT_NE(l, nullptr);
  // Option keys passed as plain strings are stored as text values, so they compare equal to a text
  // read from a settings dictionary.
  EXPECT_EQ(l->opciones, (std::vector<OpcionAjusteCaptura>{{V::texto("uno"), "One"}, {V::texto("dos"), "Two"}}));
  EXPECT_NE(OpcionAjusteCaptura("uno", "One"), OpcionAjusteCaptura("uno", "Uno"));

  const auto numero = numeroPropComposicion("k", "N", 0, 100, 5, "%");
  // The three numbers are minimum, maximum and step in that order, and the slider is on unless the
  // options turn it off.
  EXPECT_EQ(numero, (DescripcionAjusteCaptura{
                        .clave = "k",
                        .etiqueta = "N",
                        .control = C::Numero{.minimo = 0, .maximo = 100, .paso = 5, .unidad = "%", .deslizador = true},
                    }));
  const auto condicion = siPropComposicion("modo", V::booleano(true));
  const auto numero2 =
      numeroPropComposicion("k", "N", 0, 1, 0.01, std::nullopt, {.deslizador = false, .ayuda = "Ayuda", .si = condicion});
  EXPECT_FALSE(numero2.control.como<C::Numero>()->deslizador);
  EXPECT_EQ(numero2.ayuda, "Ayuda");
  EXPECT_EQ(numero2.visibleSi, condicion);
  EXPECT_FALSE(numero2.recargaListas);

  // Alpha is off unless asked for, so a plain colour row describes an opaque colour.
  EXPECT_EQ(colorPropComposicion("c", "Color").control, C(C::Color{.alfa = false}));
  EXPECT_EQ(colorPropComposicion("c", "Color", {.alfa = true}).control, C(C::Color{.alfa = true}));
  EXPECT_EQ(casillaPropComposicion("b", "B", {.si = condicion}).visibleSi, condicion);
  const auto archivo = archivoPropComposicion("f", "Archivo", {"cube", "png"}, "Tabla");
  EXPECT_EQ(archivo.control, C(C::Archivo{.extensiones = {"cube", "png"}}));
  EXPECT_EQ(archivo.ayuda, "Tabla");
  EXPECT_FALSE(archivo.visibleSi.has_value());
  EXPECT_EQ(textoPropComposicion("t", "Texto").control, C(C::Texto{.multilinea = false}));
}

TEST(DescripcionAjusteCaptura, NumeroAjustadoAlPaso) {
  const C::Numero n{.minimo = 0, .maximo = 100, .paso = 5};
  struct Caso {
    double entrada, guardado;
  };
  // With a step of 5, 12.4 is 2.48 steps and goes down to 10, while 12.5 is exactly 2.5 steps and
  // goes up to 15. Results stay within 0 to 100, so 120 gives 100 and -3 gives 0 rather than -5.
  for (const auto& c : {Caso{12.4, 10}, Caso{12.5, 15}, Caso{120, 100}, Caso{-3, 0}, Caso{-2.4, 0}}) {
    SCOPED_TRACE(c.entrada);
    EXPECT_EQ(n.ajustar(c.entrada), c.guardado);
  }
  // Multiples are counted from 0, not from the minimum.
  EXPECT_EQ((C::Numero{.minimo = 1, .maximo = 100, .paso = 5}).ajustar(7), 5);
  struct Decimales {
    double paso;
    int decimales;
  };
  // The count is the digits after the point needed to write the step: none for 5, one for 0.5, two
  // for 0.05.
  for (const auto& d : {Decimales{5, 0}, Decimales{1, 0}, Decimales{0.5, 1}, Decimales{0.1, 1}, Decimales{0.05, 2},
                        Decimales{0.01, 2}, Decimales{0.001, 3}}) {
    SCOPED_TRACE(d.paso);
    EXPECT_EQ((C::Numero{.minimo = 0, .maximo = 1, .paso = d.paso}).decimales(), d.decimales);
  }
}

// Catches a number no row offers reaching a reader (a text that reads as a number included), a NaN kept
// instead of giving way to the default, or a number the rows do offer changed (snapped or moved).
TEST(DescripcionAjusteCaptura, LosNumerosSeAcotanALoQueOfrecenSusFilas) {
  // Two rows share the key "lado" with ranges 0 to 10 and 5 to 50, each shown for a different
  // "modo". The cases below store no "modo", so both ranges count whether or not their row is
  // visible.
  const std::vector<DescripcionAjusteCaptura> esquema{
      numeroPropComposicion("ancho", "Ancho", 1, 8192, 1, "px"),
      numeroPropComposicion("lado", "Lado", 0, 10, 1, std::nullopt, {.si = siPropComposicion("modo", V::texto("a"))}),
      numeroPropComposicion("lado", "Lado", 5, 50, 1, std::nullopt, {.si = siPropComposicion("modo", V::texto("b"))}),
      textoPropComposicion("nombre", "Nombre"),
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Caso {
    const char* nombre;
    DiccionarioAjustes ajustes, esperados;
    bool cambia;
  };
  // Only the range matters, not the step: 320.5 stays although "ancho" moves in steps of 1. A
  // numeric text inside the range stays a text, but one outside it is replaced by a number, so
  // "1e300" becomes 8192. For "lado", 40 fits the second row and is kept, while 60 exceeds both
  // and becomes 50.
  const Caso casos[] = {
      {"dentro del rango, sin redondear", {{"ancho", V::numero(320.5)}}, {{"ancho", V::numero(320.5)}}, false},
      {"por encima", {{"ancho", V::numero(1e300)}}, {{"ancho", V::numero(8192)}}, true},
      {"por debajo", {{"ancho", V::numero(-1e300)}}, {{"ancho", V::numero(1)}}, true},
      {"infinito", {{"ancho", V::numero(std::numeric_limits<double>::infinity())}}, {{"ancho", V::numero(8192)}}, true},
      {"NaN: se quita para que valga el defecto", {{"ancho", V::numero(nan)}}, {}, true},
      {"texto \"nan\"", {{"ancho", V::texto("nan")}}, {}, true},
      {"texto numérico fuera del rango", {{"ancho", V::texto("1e300")}}, {{"ancho", V::numero(8192)}}, true},
      {"texto numérico dentro del rango", {{"ancho", V::texto("640")}}, {{"ancho", V::texto("640")}}, false},
      {"texto que no es número", {{"ancho", V::texto("ancho")}}, {{"ancho", V::texto("ancho")}}, false},
      {"otro caso", {{"ancho", V::booleano(true)}}, {{"ancho", V::booleano(true)}}, false},
      {"clave sin fila de número", {{"nombre", V::numero(1e300)}}, {{"nombre", V::numero(1e300)}}, false},
      {"dos filas: vale lo que ofrece cualquiera", {{"lado", V::numero(40)}}, {{"lado", V::numero(40)}}, false},
      {"dos filas: por encima de ambas", {{"lado", V::numero(60)}}, {{"lado", V::numero(50)}}, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Clamping edits its argument, so each case works on a copy of its constant input.
    DiccionarioAjustes ajustes = c.ajustes;
    // The return value tells whether anything was changed, which includes removing a key.
    EXPECT_EQ(acotarAjustesEsquema(ajustes, esquema), c.cambia);
    EXPECT_EQ(ajustes, c.esperados);
  }
  const auto rangos = rangosEsquema(esquema);
  // The second argument is the fallback, returned only for NaN. A real number is clamped instead,
  // so -3 becomes 0, the lowest end of the two "lado" rows, and a key without a range passes
  // unchanged.
  EXPECT_EQ(acotarNumeroEsquema(nan, 7, rangos, "lado"), 7);
  EXPECT_EQ(acotarNumeroEsquema(-3, 7, rangos, "lado"), 0);
  EXPECT_EQ(acotarNumeroEsquema(1e300, 7, rangos, "sin_fila"), 1e300);
}

TEST(DescripcionAjusteCaptura, ListaDinamicaOfreceFijasPrimero) {
  const C::ListaDinamica fila{.origen = OrigenOpcionesCaptura::camaras,
                              .opcionesFijas = {{"", "Ninguna"}, {"predeterminada", "Predeterminada"}}};
  const std::vector<OpcionAjusteCaptura> cargadas = {{"a", "A"}, {"b", "B"}, {"c", "C"}};
  // Two fixed options and three loaded ones make five, so index 4 is the last loaded option.
  const auto ofrecidas = fila.ofrecidas(cargadas);
  ASSERT_EQ(ofrecidas.size(), 5u);
  EXPECT_EQ(ofrecidas[0].etiqueta, "Ninguna");
  EXPECT_EQ(ofrecidas[1].etiqueta, "Predeterminada");
  EXPECT_EQ(ofrecidas[4].etiqueta, "C");
}

TEST(OrigenOpcionesCaptura, TextosSonLosNombresDeCaso) {
  const std::vector<std::string_view> textos = {"pantallas",  "ventanas",         "aplicaciones",
                                                "camaras",    "preajustesCamara", "resolucionesCamara",
                                                "fpsCamara",  "microfonos",       "fuentesTipograficas"};
  const auto casos = todosLosCasos<OrigenOpcionesCaptura>();
  ASSERT_EQ(casos.size(), textos.size());
  for (std::size_t i = 0; i < casos.size(); ++i) {
    // Enumerators must count up from 0 without gaps, in the same order as the table, so inserting
    // or moving one in only one of the two places fails here.
    EXPECT_EQ(static_cast<std::size_t>(casos[i]), i);
    EXPECT_EQ(desdeTexto<OrigenOpcionesCaptura>(textos[i]), casos[i]);
  }
  // Lookup is case-sensitive, so a capital letter is enough to miss.
  EXPECT_FALSE(desdeTexto<OrigenOpcionesCaptura>("Pantallas"));
}

}  // namespace
}  // namespace travia

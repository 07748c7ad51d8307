/*
 * Checks the stored JSON form, equality between values, and the tolerant readers of a settings
 * dictionary. Most tests are tables of inputs run through one loop, with the input or a name
 * attached to each failure. The JSON tests expect bad input to be refused, whereas the reader
 * tests expect it to give the default. The last test repeats number reading and writing under a
 * locale with a decimal comma, where conversions that depend on the process locale would differ.
 */
#include "foundation/ValorAjuste.h"

#include <cmath>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "foundation/Idioma.h"
#include "foundation/LecturaJSON.h"
#include "testing/LocaleComa.h"

namespace travia {
namespace {

using nlohmann::json;
using V = ValorAjuste;

TEST(ValorAjusteJSON, LecturaEstricta) {
  struct Caso {
    const char* entrada;
    std::optional<V> esperado;  // nothing: the read must fail
    // Left null where only the failure matters; the message is compared just for the rows that set
    // it.
    const char* error = nullptr;
  };
  const Caso casos[] = {
      {R"({"texto":{"_0":"Cámara"}})", V::texto("Cámara")},
      {R"({"numero":{"_0":0.5}})", V::numero(0.5)},
      {R"({"numero":{"_0":30}})", V::numero(30)},
      {R"({"bool":{"_0":true}})", V::booleano(true)},
      {R"({"color":{"_0":4278190335}})", V::color(0xFF0000FFu)},
      {R"({"color":{"_0":0}})", V::color(0)},
      {R"({"color":{"_0":4294967295}})", V::color(0xFFFFFFFFu)},
      // Unknown members beside the one case, and beside "_0", are ignored.
      {R"({"texto":{"_0":"a","x":1},"otro":5})", V::texto("a")},
      {R"({"texto":{"_0":"a"},"numero":{"_0":1}})", std::nullopt, "Invalid number of keys found, expected one."},
      {R"({})", std::nullopt, "Invalid number of keys found, expected one."},
      {R"({"otro":{"_0":1}})", std::nullopt, "Invalid number of keys found, expected one."},
      {R"({"numero":{"_0":"2.5"}})", std::nullopt},
      {R"({"numero":{}})", std::nullopt},
      {R"({"numero":5})", std::nullopt},
      {R"({"bool":{"_0":1}})", std::nullopt},
      {R"({"texto":{"_0":null}})", std::nullopt},
      {R"({"color":{"_0":4294967296}})", std::nullopt},
      {R"({"color":{"_0":1.5}})", std::nullopt},
      {R"({"color":{"_0":-1}})", std::nullopt},
      {R"("texto")", std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.entrada);
    // The failure comes back as a result with a message, so a refused row does not end the loop
    // with an exception.
    auto leido = decodificarJSON<V>(json::parse(c.entrada));
    if (c.esperado) {
      ASSERT_TRUE(leido.has_value()) << leido.error();
      EXPECT_EQ(*leido, *c.esperado);
    } else {
      ASSERT_FALSE(leido.has_value());
      if (c.error) {
        EXPECT_EQ(leido.error(), c.error);
      }
    }
  }
}

TEST(ValorAjusteJSON, EscrituraYVueltaDeUnDiccionario) {
  DiccionarioAjustes ajustes{{"nombre", V::texto("Cámara \"1\"")},
                             {"opacidad", V::numero(0.25)},
                             {"activo", V::booleano(false)},
                             {"color", V::color(0x80FF0000u)}};
  // Both the map and the JSON object keep their keys sorted, so the expected text is in
  // alphabetical order and not in the order written here. The colour 0x80FF0000 appears in decimal
  // as 2164195328.
  const json escrito = ajustes;
  EXPECT_EQ(escrito.dump(),
            R"({"activo":{"bool":{"_0":false}},"color":{"color":{"_0":2164195328}},)"
            R"("nombre":{"texto":{"_0":"Cámara \"1\""}},"opacidad":{"numero":{"_0":0.25}}})");
  // Parsing the dumped text, rather than reusing the JSON value, also covers the escaped quotes
  // and the accented letter.
  EXPECT_EQ(json::parse(escrito.dump()).get<DiccionarioAjustes>(), ajustes);

  // One bad value fails the whole dictionary.
  auto malo = json::parse(R"({"a":{"numero":{"_0":1}},"b":{"color":{"_0":1.5}}})");
  EXPECT_FALSE(decodificarJSON<DiccionarioAjustes>(malo).has_value());
}

TEST(ValorAjusteJSON, NumeroNoFinitoNoSeEscribe) {
  // JSON cannot hold it; writing null would make the saved document unreadable.
  for (double d : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    json j;
    // The conversion to JSON happens inside the assignment, which is where the exception has to
    // arise.
    EXPECT_THROW(j = V::numero(d), ErrorJSON);
  }
}

TEST(ValorAjuste, Igualdad) {
  EXPECT_EQ(V::numero(0.0), V::numero(-0.0));
  const V nan = V::numero(std::nan(""));
  // The same object is on both sides, so equality may not take a shortcut through identity.
  EXPECT_FALSE(nan == nan);
  // The payloads here look or convert alike, and only the case tells them apart.
  EXPECT_NE(V::texto("1"), V::numero(1));
  EXPECT_NE(V::booleano(true), V::numero(1));
  EXPECT_NE(V::color(1), V::numero(1));
  // Precomposed é and e + combining acute are the same text.
  EXPECT_EQ(V::texto("Cami\xC3\xB3n"), V::texto("Camio\xCC\x81n"));
  EXPECT_NE(V::texto("Camion"), V::texto("Cami\xC3\xB3n"));
  EXPECT_EQ(V::texto("a").texto(), "a");
  EXPECT_EQ(V::texto("a").numero(), std::nullopt);
  // A default value must be the empty text, because operator[] on a dictionary creates one.
  EXPECT_EQ(V().caso(), V::Caso::texto);
}

TEST(LectoresAjuste, NumeroDesdeTexto) {
  struct Caso {
    const char* texto;
    // No text in the table denotes -7, so getting it proves that the default was used.
    double esperado;  // with a default of -7
  };
  // Each refused text breaks a different step: blanks and commas, a second sign, a prefix without
  // digits, or an exponent without digits, where "1e" stops after the 1. The value "1e400"
  // overflows and still counts as read, giving infinity.
  const Caso casos[] = {
      {"2.5", 2.5},   {"1e3", 1000},  {"-4", -4},     {"+4", 4},      {"0x1p3", 8},  {"-0x10", -16},
      {".5", 0.5},    {" 2.5", -7},   {"2.5 ", -7},   {"\t2", -7},    {"2,5", -7},   {"12px", -7},
      {"", -7},       {"+-2", -7},    {"0x", -7},     {"1e", -7},     {"--1", -7},   {"1e400", INFINITY},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    DiccionarioAjustes a{{"k", V::texto(c.texto)}};
    EXPECT_EQ(numeroCaptura(a, "k", -7), c.esperado);
  }
  EXPECT_TRUE(std::isinf(*leerNumeroTexto("-infinity")));
  EXPECT_TRUE(std::isnan(*leerNumeroTexto("nan")));
  // The explicit length keeps the embedded null in the view; parsing stops after the 2, one
  // character short of the end.
  EXPECT_FALSE(leerNumeroTexto(std::string_view("2\0", 2)).has_value());
}

TEST(LectoresAjuste, CasosQueNoSeConvierten) {
  // One entry of each case, so that every reader can be pointed at a value it does not accept.
  const DiccionarioAjustes a{{"n", V::numero(7)},
                             {"b", V::booleano(true)},
                             {"c", V::color(0x11223344u)},
                             {"t", V::texto("hola")}};
  EXPECT_EQ(numeroCaptura(a, "n", 99), 7);
  EXPECT_EQ(numeroCaptura(a, "b", 99), 99);  // true is not 1
  EXPECT_EQ(numeroCaptura(a, "c", 99), 99);
  // With no default passed, a missing key gives the declared one: 0 for numbers, an empty text,
  // false, and opaque white for colours.
  EXPECT_EQ(numeroCaptura(a, "falta"), 0);
  EXPECT_EQ(textoCaptura(a, "t"), "hola");
  EXPECT_EQ(textoCaptura(a, "n", "def"), "def");
  EXPECT_EQ(textoCaptura(a, "falta"), "");
  EXPECT_TRUE(boolCaptura(a, "b"));
  EXPECT_TRUE(boolCaptura(a, "n", true));
  EXPECT_FALSE(boolCaptura(a, "falta"));
  EXPECT_EQ(colorCaptura(a, "c"), 0x11223344u);
  // The result is the default 5 and not the stored 7, so a number is not taken for a colour.
  EXPECT_EQ(colorCaptura(a, "n", 5), 5u);
  EXPECT_EQ(colorCaptura(a, "falta"), 0xFFFFFFFFu);
}

TEST(LectoresAjuste, ListaPorLineas) {
  struct Caso {
    const char* nombre;
    std::string texto;
    std::vector<std::string> esperado;
  };
  // In the first row the pieces are "a", "", "  b  ", "", "c", "   " and "", where the second
  // empty one lies between CR and LF; trimming and dropping leaves a, b and c.
  const std::vector<Caso> casos = {
      {"mezcla de saltos y blancos", "a\n\n  b  \r\nc\n   \n", {"a", "b", "c"}},
      {"saltos Unicode", "uno\u2028dos\u2029tres\u0085cuatro\vcinco\fseis\rsiete", {"uno", "dos", "tres", "cuatro", "cinco", "seis", "siete"}},
      {"blancos Unicode", "\u00A0\t/ruta con espacios/a.png\u3000\u2003", {"/ruta con espacios/a.png"}},
      {"no parte en otros caracteres", "año\u00B7ñ é", {"año\u00B7ñ é"}},
      {"vacío", "", {}},
      {"solo saltos", "\r\n\n\u2028", {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    DiccionarioAjustes a{{"k", V::texto(c.texto)}};
    EXPECT_EQ(listaCaptura(a, "k"), c.esperado);
  }
  // A value that is not text and a missing key both give an empty list.
  EXPECT_TRUE(listaCaptura({{"k", V::numero(1)}}, "k").empty());
  EXPECT_TRUE(listaCaptura({}, "k").empty());
}

TEST(LectoresAjuste, NumerosIgualesConLocaleDeComa) {
  std::string motivo;
  // Where the comma locale cannot be activated the test is skipped with the reason given, since it
  // would prove nothing.
  if (!pruebas::activarLocaleConComa(motivo)) GTEST_SKIP() << motivo;
  // Under es_ES strtod would read "2,5" and stop at "2.5"'s full stop.
  const DiccionarioAjustes a{{"punto", V::texto("2.5")}, {"coma", V::texto("2,5")}};
  // Everything is computed while the comma locale is active and checked only after it is restored,
  // so the assertions themselves run under the normal one.
  const double punto = numeroCaptura(a, "punto", -1);
  const double coma = numeroCaptura(a, "coma", -1);
  const std::string escrito = json(V::numero(2.5)).dump();
  const auto leido = json::parse(R"({"numero":{"_0":2.5}})").get<V>();
  const std::string relleno = sustituirMarcadores("{0}", {detalle::textoArgumento(2.5)});
  pruebas::restaurarLocaleNumerico();
  EXPECT_EQ(punto, 2.5);
  // The default shows that "2,5" was refused even though the active locale writes numbers that
  // way.
  EXPECT_EQ(coma, -1);
  EXPECT_EQ(escrito, R"({"numero":{"_0":2.5}})");
  EXPECT_EQ(leido, V::numero(2.5));
  EXPECT_EQ(relleno, "2.5");
}

}  // namespace
}  // namespace travia

/*
 * Checks the enumerations that documents store as text, and the geometry derived from two of them.
 * One template runs the same round trip over each table, through the plain text functions and
 * through JSON. The other tests cover rejected texts, anchor fractions and box scale factors.
 */
#include "foundation/EnumeracionesElemento.h"

#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "foundation/Idioma.h"
#include "foundation/Orientacion.h"

namespace travia {
namespace {

// Each table must give every case in declaration order, exactly once, and
// read each text back to its case; documents depend on these texts.
template <class E>
void comprobarTabla(const std::vector<std::string_view>& textos) {
  const auto casos = todosLosCasos<E>();
  // Stops before the loop when the counts differ, since the loop indexes both lists with the same
  // i.
  ASSERT_EQ(casos.size(), textos.size());
  for (std::size_t i = 0; i < casos.size(); ++i) {
    SCOPED_TRACE(textos[i]);
    // Ties each enumerator's numeric value to its table position, so reordering the enumeration
    // without its table fails.
    EXPECT_EQ(static_cast<std::size_t>(casos[i]), i);
    EXPECT_EQ(textoDe(casos[i]), textos[i]);
    EXPECT_EQ(desdeTexto<E>(textos[i]), casos[i]);
    EXPECT_EQ(nlohmann::json(casos[i]), textos[i]);
    EXPECT_EQ(nlohmann::json(textos[i]).get<E>(), casos[i]);
  }
}

TEST(Enumeraciones, TextosGuardados) {
  comprobarTabla<TipoAjusteCaja>({"Sin caja", "Estirar a la caja", "Escalar para caber dentro", "Escalar para cubrir",
                                  "Escalar al ancho de la caja", "Escalar al alto de la caja", "Solo tamaño máximo",
                                  "Centrar sin escalar"});
  comprobarTabla<AlineacionElemento>({"Arriba a la izquierda", "Arriba", "Arriba a la derecha", "Izquierda", "Centro",
                                      "Derecha", "Abajo a la izquierda", "Abajo", "Abajo a la derecha"});
  comprobarTabla<ModoMezclaElemento>(
      {"Normal", "Aditivo", "Sustractivo", "Pantalla", "Multiplicar", "Aclarar", "Oscurecer"});
  comprobarTabla<Orientacion>({"Horizontal", "Vertical"});
}

TEST(Enumeraciones, SoloCoincidenciaExacta) {
  // The size is in bytes, not letters: the text has 18 characters, and ñ and á take two bytes each
  // in UTF-8.
  EXPECT_EQ(textoDe(TipoAjusteCaja::soloTamanoMaximo).size(), 20u);
  EXPECT_FALSE(desdeTexto<TipoAjusteCaja>("Solo tamano maximo"));
  EXPECT_FALSE(desdeTexto<AlineacionElemento>("centro"));
  EXPECT_FALSE(desdeTexto<Orientacion>("horizontal"));
  // Nothing is trimmed, so one trailing space is enough to be refused.
  EXPECT_FALSE(desdeTexto<Orientacion>("Horizontal "));
  EXPECT_FALSE(desdeTexto<ModoMezclaElemento>(""));
  // A bad text fails the enclosing document rather than falling back to a default.
  auto doc = nlohmann::json::parse(R"({"alineacion":"centro"})");
  EXPECT_THROW((void)doc.at("alineacion").get<AlineacionElemento>(), ErrorJSON);
  // A JSON number is refused as well, so a case cannot be stored by its numeric value.
  EXPECT_THROW((void)nlohmann::json(3).get<Orientacion>(), ErrorJSON);
}

TEST(Enumeraciones, AnclaDeAlineacion) {
  struct Caso {
    AlineacionElemento a;
    double fx, fy;
  };
  const Caso casos[] = {
      {AlineacionElemento::arribaIzquierda, 0, 0}, {AlineacionElemento::arriba, 0.5, 0},
      {AlineacionElemento::arribaDerecha, 1, 0},   {AlineacionElemento::izquierda, 0, 0.5},
      {AlineacionElemento::centro, 0.5, 0.5},      {AlineacionElemento::derecha, 1, 0.5},
      {AlineacionElemento::abajoIzquierda, 0, 1},  {AlineacionElemento::abajo, 0.5, 1},
      {AlineacionElemento::abajoDerecha, 1, 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(textoDe(c.a));
    EXPECT_EQ(fx(c.a), c.fx);
    EXPECT_EQ(fy(c.a), c.fy);
  }
}

TEST(Enumeraciones, FactoresDeCaja) {
  struct Caso {
    TipoAjusteCaja tipo;
    double w, h;
    std::optional<FactoresCaja> esperado;
  };
  // The height ratio of 1080-high content in the 960 box, about 0.889; the width ratio for 1920 is
  // 0.5.
  const double k = 960.0 / 1080.0;
  // For 320x240 the ratios are 3 and 4, so fitting inside takes 3, while the maximum-size mode
  // stops at 1. Zero, negative and NaN sizes give no factors at all.
  const Caso casos[] = {
      {TipoAjusteCaja::escalarDentro, 1920, 1080, FactoresCaja{0.5, 0.5}},
      {TipoAjusteCaja::escalarCubrir, 1920, 1080, FactoresCaja{k, k}},
      {TipoAjusteCaja::estirar, 1920, 1080, FactoresCaja{0.5, k}},
      {TipoAjusteCaja::soloTamanoMaximo, 1920, 1080, FactoresCaja{0.5, 0.5}},
      {TipoAjusteCaja::soloAncho, 1920, 1080, FactoresCaja{0.5, 0.5}},
      {TipoAjusteCaja::soloAlto, 1920, 1080, FactoresCaja{k, k}},
      {TipoAjusteCaja::centrar, 1920, 1080, FactoresCaja{1, 1}},
      {TipoAjusteCaja::escalarDentro, 320, 240, FactoresCaja{3, 3}},
      {TipoAjusteCaja::soloTamanoMaximo, 320, 240, FactoresCaja{1, 1}},  // never enlarges
      {TipoAjusteCaja::ninguno, 1920, 1080, std::nullopt},
      {TipoAjusteCaja::estirar, 0, 1080, std::nullopt},
      {TipoAjusteCaja::estirar, 1920, -1, std::nullopt},
      {TipoAjusteCaja::estirar, std::nan(""), 1080, std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << textoDe(c.tipo) << " " << c.w << "x" << c.h);
    const auto f = factoresCaja(c.tipo, c.w, c.h, 960, 960);
    // Both sides must agree on having a value before the expected one is dereferenced below.
    ASSERT_EQ(f.has_value(), c.esperado.has_value());
    if (f) {
      // The factors come from divisions, so they are compared with a tolerance of a few units in
      // the last place.
      EXPECT_DOUBLE_EQ(f->x, c.esperado->x);
      EXPECT_DOUBLE_EQ(f->y, c.esperado->y);
    }
  }
}

}  // namespace
}  // namespace travia

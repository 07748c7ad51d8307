/*
 * Runs the start-up hook against a table of values, one engine start per row, and checks what the
 * engine then reports. Each row sets the variable through a replaced environment, calls the hook
 * once, and compares the settings flag, the number of sources and the two windows' source ids. The
 * checks for what must stay closed matter as much as those for what opens.
 */
#include <gtest/gtest.h>

#include "audio/filters/CatalogoFiltrosAudio.h"
#include "compositor/filters/CatalogoFiltrosVideo.h"
#include "engine/selftest/AbrirVista.h"
#include "platform/env/Entorno.h"
#include "testing/EntornoPrueba.h"
#include "testing/engine/MotorEdicion.h"

namespace travia {
namespace {

class AbrirVista : public pruebas::MotorEdicion {};

TEST_F(AbrirVista, CadaValorAbreLoQueDice) {
  struct Caso {
    std::optional<std::string> valor;
    bool ajustes;
    // The type of the source whose window must open; empty means that window must stay closed.
    std::optional<std::string> propiedadesDeTipo;
    std::optional<std::string> filtrosDeTipo;
  };
  // Covers absent, empty and separator-only values, extra pieces after the settings word, stray
  // separators, an unknown kind, and one piece too few or too many.
  const Caso casos[] = {
      {std::nullopt, false, {}, {}},
      {"", false, {}, {}},
      {":", false, {}, {}},
      {"ajustes", true, {}, {}},
      {"ajustes:lo_que_sea:y_mas", true, {}, {}},
      {"propiedades:fuente_color", false, "fuente_color", {}},
      {"::propiedades::fuente_color:", false, "fuente_color", {}},
      {"otra:texto", false, "texto", {}},
      {"filtros:texto", false, {}, "texto"},
      {"propiedades", false, {}, {}},
      {"propiedades:texto:de_mas", false, {}, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.valor.value_or("(sin variable)"));
    // Starts over without sources, so the count below does not depend on earlier rows.
    arrancar(conEscenas({{"Escena"}, {"Escena vertical", Orientacion::vertical}}));
    auto mapa = plataforma::Entorno::instantanea();
    // Erased first, so a value inherited from the real environment cannot reach the row that
    // expects none.
    mapa.erase("TRAVIA_ABRIR_VISTA");
    if (c.valor) mapa["TRAVIA_ABRIR_VISTA"] = *c.valor;
    pruebas::EntornoPrueba entorno(mapa);
    abrirVista(*motor_);
    EXPECT_EQ(motor_->mostrarAjustes(), c.ajustes);
    const auto& fuentes = motor_->coleccion().fuentes;
    EXPECT_EQ(fuentes.size(), (c.propiedadesDeTipo || c.filtrosDeTipo) ? 1u : 0u);
    if (c.propiedadesDeTipo) {
      // ASSERT leaves the whole test on failure, so fuentes[0] is not read from an empty list.
      ASSERT_EQ(fuentes.size(), 1u);
      EXPECT_EQ(fuentes[0].tipo, *c.propiedadesDeTipo);
      EXPECT_EQ(motor_->propiedadesDe(), fuentes[0].id);
      EXPECT_TRUE(fuentes[0].filtros.empty());
      // On the horizontal canvas.
      EXPECT_EQ(motor_->elementos(Orientacion::horizontal).size(), 1u);
    } else {
      EXPECT_FALSE(motor_->propiedadesDe().has_value());
    }
    if (c.filtrosDeTipo) {
      ASSERT_EQ(fuentes.size(), 1u);
      EXPECT_EQ(motor_->filtrosDe(), fuentes[0].id);
      // Exactly two, video at index 0 and audio at 1, which needs both catalogues to have a type.
      ASSERT_EQ(fuentes[0].filtros.size(), 2u);
      EXPECT_EQ(fuentes[0].filtros[0].tipo, CatalogoFiltrosVideo::tipos().front().tipoID);
      EXPECT_EQ(fuentes[0].filtros[0].nombre, CatalogoFiltrosVideo::tipos().front().nombreTipo);
      EXPECT_EQ(fuentes[0].filtros[1].tipo, CatalogoFiltrosAudio::tipos().front()->tipoID);
      EXPECT_TRUE(fuentes[0].filtros[1].activo);
      EXPECT_TRUE(fuentes[0].filtros[1].ajustes.empty());
    } else {
      EXPECT_FALSE(motor_->filtrosDe().has_value());
    }
  }
}

}  // namespace
}  // namespace travia

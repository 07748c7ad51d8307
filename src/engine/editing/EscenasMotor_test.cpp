/*
 * Drives a whole engine through scene changes and compares the saved collection, the live render
 * scenes and the state of the canvases, since one action has to keep them in step. In each test
 * arrancar comes before the first use of motor_, with a collection and at times a profile made for
 * that test. Scenes are told apart by name in the tables and turned into ids with idEscena once
 * the engine runs. Tests with a table of cases put the case in SCOPED_TRACE, so a failure says
 * which row broke.
 */
#include <gtest/gtest.h>

#include "compositor/transitions/TransicionDesvanecer.h"
#include "foundation/Reloj.h"
#include "testing/engine/MotorEdicion.h"

namespace travia {
namespace {

using pruebas::H;
using pruebas::V;

// Lives in the unnamed namespace, so it is a different type from the engine class of the same
// name, which it hides in the tests below.
class EscenasMotor : public pruebas::MotorEdicion {};

// A view that counts what the engine asks of it.
struct VistaQueAnotaLlamadas : VistaLienzo {
  // Kept in call order, so a test can check the sequence as well as the number of calls.
  std::vector<std::string> llamadas;
  void conectar() override { llamadas.push_back("conectar"); }
  void desconectar() override { llamadas.push_back("desconectar"); }
  void dibujarSeleccion() override {}
};

// Catches names unique only per canvas, a taken given name numbered from
// itself, and an empty given name stored as a scene called "".
TEST_F(EscenasMotor, AgregarEscenaDaUnNombreUnicoEntreAmbosLienzos) {
  struct Caso {
    const char* nombre;
    std::vector<EscenaNueva> escenas;
    Orientacion lienzo;
    // Empty optional means no name was given, while "" is a given but empty name; both must end in
    // a numbered default.
    std::optional<std::string> dado;
    std::string esperado;
  };
  // Names are looked up across both canvases. In the first row "Escena" and "Escena 2" are taken,
  // which gives "Escena 3". In the fourth, "Fondo" belongs to a vertical scene, so the given name
  // is dropped and the default base is numbered instead: "Escena" is taken, hence "Escena 2" and
  // not "Fondo 2".
  const std::vector<Caso> casos{
      {"siguiente número", {{"Escena", H}, {"Escena 2", H}, {"Escena vertical", V}}, H, {}, "Escena 3"},
      {"una vertical renombrada también ocupa", {{"Escena 2", H}, {"Escena", V}}, H, {}, "Escena 3"},
      {"nombre dado libre", {{"Escena", H}, {"Escena vertical", V}}, H, "Entrevista", "Entrevista"},
      {"nombre dado ocupado numera la base", {{"Escena", H}, {"Fondo", V}}, H, "Fondo", "Escena 2"},
      {"nombre dado vacío", {{"Escena", H}, {"Escena vertical", V}}, H, "", "Escena 2"},
      {"lienzo vertical", {{"Escena", H}, {"Escena vertical", V}}, V, {}, "Escena vertical 2"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    arrancar(conEscenas(caso.escenas));
    const Uuid nueva = motor_->agregarEscena(caso.lienzo, caso.dado);
    EXPECT_EQ(motor_->coleccion().escena(nueva)->nombre, caso.esperado);
    // The new scene goes to the end of its own canvas's list.
    EXPECT_EQ(motor_->escenas(caso.lienzo).back().id, nueva);
  }
}

// Catches a new scene that is not put on program, a program entry left
// behind, a selection that survives the change and the wrong canvas edited.
TEST_F(EscenasMotor, LaEscenaNuevaSaleAlProgramaConLaTransicionElegida) {
  struct Caso {
    const char* transicion;
    std::int64_t ms;
    bool enTransicion;
  };
  // Only a fade with a length leaves the canvas in transition: a cut ignores its 60000 ms, and a
  // fade of 0 ms is over at once. The full minute keeps the fade running while the checks are
  // made.
  for (const auto& caso : {Caso{"fade_transition", 60000, true}, Caso{"cut_transition", 60000, false},
                           Caso{"fade_transition", 0, false}}) {
    SCOPED_TRACE(std::string(caso.transicion) + " " + std::to_string(caso.ms));
    auto perfil = perfilEspanol();
    perfil.general.transicion = caso.transicion;
    perfil.general.duracionTransicionMs = caso.ms;
    arrancar(conEscenas({{"Escena", H}, {"Escena vertical", V}}), perfil);
    // Starts from the opposite of what is expected, with the vertical canvas edited and something
    // selected on the horizontal one, so the checks below fail if adding a scene leaves either
    // untouched.
    motor_->establecerLienzoEditado(V);
    motor_->establecerSeleccion(H, Uuid::nuevo());
    const auto antes = lienzo(H)->escenaPrograma();

    // Read before the scene is added, so the transition begins a little after t0 and its progress
    // at t0 + 30 is just under 30 / 60. The tolerance of 0.01 allows for 0.6 seconds of delay.
    const double t0 = Reloj::ahora();
    const Uuid nueva = motor_->agregarEscena(H);
    // The program scene is the new one from the start, even while the fade is still running.
    EXPECT_EQ(lienzo(H)->escenaPrograma(), viva(nueva));
    EXPECT_EQ(entradaPrograma(H), nueva);
    EXPECT_EQ(motor_->escenaActual(H), nueva);
    EXPECT_EQ(motor_->seleccion(H), std::nullopt);
    EXPECT_EQ(motor_->lienzoEditado(), H);
    EXPECT_EQ(lienzo(H)->enTransicion(), caso.enTransicion);
    if (caso.enTransicion) {
      // Half way through a minute-long transition half a minute after it began.
      EXPECT_NEAR(*lienzo(H)->progresoTransicion(t0 + 30), 0.5, 0.01);
      EXPECT_NE(antes, viva(nueva));
    }
  }
}

TEST_F(EscenasMotor, ElegirIgnoraIdsDesconocidosYEscenasDelOtroLienzo) {
  arrancar(conEscenas({{"Escena", H}, {"Escena vertical", V}}));
  // A copy and not a reference, so it keeps the state from before the two calls and any change to
  // the collection shows in the comparison.
  const auto coleccion = motor_->coleccion();
  const auto programa = lienzo(H)->escenaPrograma();
  motor_->elegirEscena(Uuid::nuevo(), H);
  motor_->elegirEscena(idEscena("Escena vertical"), H);
  EXPECT_EQ(motor_->coleccion(), coleccion);
  EXPECT_EQ(lienzo(H)->escenaPrograma(), programa);
}

TEST_F(EscenasMotor, UnaTransicionDesconocidaEsUnDesvanecido) {
  arrancar(conEscenas({{"Escena", H}}));
  motor_->modificarPerfil([](Perfil& p) {
    p.general.transicion = "de_otra_version";
    p.general.duracionTransicionMs = 1250;
  });
  EXPECT_EQ(motor_->transicionActual()->tipoID(), TransicionDesvanecer::kTipoID);
  // Both pointers are alive during the comparison, so different addresses do mean two objects and
  // not one address used again.
  EXPECT_NE(motor_->transicionActual(), motor_->transicionActual()) << "a new object each time";
  EXPECT_DOUBLE_EQ(motor_->duracionTransicion(), 1.25);
}

// The whole studio cycle: entering copies program to preview (whatever
// preview the collection held), choices land on preview only, the take puts
// the preview on program and both entries then name the same scene.
TEST_F(EscenasMotor, ModoEstudioEligeEnVistaPreviaYLaTomaLaPasaAlPrograma) {
  auto coleccion = conEscenas({{"A", H}, {"B", H}, {"C", H}, {"Escena vertical", V}});
  // B is saved as the preview while A is on program, so finding A in preview after the switch
  // proves that the old entry was overwritten.
  coleccion.escenaVistaPrevia["Horizontal"] = coleccion.escenas[1].id;
  arrancar(coleccion);
  const Uuid a = idEscena("A"), b = idEscena("B"), c = idEscena("C");
  auto vista = std::make_shared<VistaQueAnotaLlamadas>();
  motor_->registrarVista(vista);

  motor_->alternarModoEstudio();
  EXPECT_TRUE(motor_->perfil().general.modoEstudio);
  EXPECT_TRUE(Perfil::cargar().general.modoEstudio) << "saved at once";
  // The profile holds a single flag, but each canvas has its own, and one call must set both.
  for (const auto o : {H, V}) EXPECT_TRUE(lienzo(o)->modoEstudio());
  EXPECT_EQ(entradaVistaPrevia(H), a);
  EXPECT_EQ(lienzo(H)->escenaVistaPrevia(), viva(a));
  // Comparing the whole list checks that the view is disconnected first and that each call happens
  // just once.
  EXPECT_EQ(vista->llamadas, (std::vector<std::string>{"desconectar", "conectar"}));

  motor_->elegirEscena(c, H);
  EXPECT_EQ(entradaVistaPrevia(H), c);
  EXPECT_EQ(lienzo(H)->escenaVistaPrevia(), viva(c));
  EXPECT_EQ(entradaPrograma(H), a);
  EXPECT_EQ(lienzo(H)->escenaPrograma(), viva(a));
  EXPECT_EQ(motor_->escenaEditada(H), c);

  motor_->transicionar(H);
  EXPECT_EQ(lienzo(H)->escenaPrograma(), viva(c));
  EXPECT_EQ(entradaPrograma(H), c);
  EXPECT_EQ(entradaVistaPrevia(H), c);
  EXPECT_EQ(motor_->escenaEditada(H), c);

  // Leaving studio mode puts nothing new on program. The edited scene is now read from the program
  // instead of the preview, and after the take both are C.
  motor_->alternarModoEstudio();
  EXPECT_FALSE(motor_->perfil().general.modoEstudio);
  EXPECT_FALSE(lienzo(H)->modoEstudio());
  EXPECT_EQ(lienzo(H)->escenaPrograma(), viva(c));
  EXPECT_EQ(motor_->escenaEditada(H), c);
  motor_->elegirEscena(b, H);
  EXPECT_EQ(lienzo(H)->escenaPrograma(), viva(b));
  EXPECT_EQ(entradaVistaPrevia(H), c) << "the preview entry outlives studio mode";
}

TEST_F(EscenasMotor, TransicionarSinVistaPreviaOFueraDeEstudioNoCambiaNada) {
  arrancar(conEscenas({{"A", H}, {"B", H}}));
  motor_->modificarColeccion([](Coleccion& c) { c.escenaVistaPrevia["Horizontal"] = c.escenas[1].id; });
  const auto coleccion = motor_->coleccion();
  motor_->transicionar(H);  // outside studio mode: the stale preview entry is not taken
  EXPECT_EQ(motor_->coleccion(), coleccion);
  EXPECT_EQ(lienzo(H)->escenaPrograma(), viva(idEscena("A")));

  motor_->alternarModoEstudio();
  // Now studio mode is on but the vertical canvas has no preview entry, the other reason for a
  // take to do nothing. The snapshot is read after the erase, so the comparison covers the take
  // alone.
  motor_->modificarColeccion([](Coleccion& c) { c.escenaVistaPrevia.erase("Vertical"); });
  const auto sinPrevia = motor_->coleccion();
  motor_->transicionar(Orientacion::vertical);
  EXPECT_EQ(motor_->coleccion(), sinPrevia);
}

// The open point decided: a profile saved in studio mode starts the canvases
// in it, previewing the saved preview scene.
TEST_F(EscenasMotor, ElPerfilEnModoEstudioArrancaLosLienzosEnEl) {
  auto coleccion = conEscenas({{"A", H}, {"B", H}, {"Escena vertical", V}});
  coleccion.escenaVistaPrevia["Horizontal"] = coleccion.escenas[1].id;
  coleccion.escenaVistaPrevia["Vertical"] = coleccion.escenas[0].id;  // not a vertical scene
  auto perfil = perfilEspanol();
  perfil.general.modoEstudio = true;
  // Nothing calls alternarModoEstudio here: the mode must come from the profile during the start.
  // The vertical preview entry names a horizontal scene, so that canvas has to fall back to a
  // scene of its own.
  arrancar(coleccion, perfil);
  EXPECT_TRUE(lienzo(H)->modoEstudio());
  EXPECT_TRUE(lienzo(V)->modoEstudio());
  EXPECT_EQ(lienzo(H)->escenaPrograma(), viva(idEscena("A")));
  EXPECT_EQ(lienzo(H)->escenaVistaPrevia(), viva(idEscena("B")));
  EXPECT_EQ(lienzo(V)->escenaVistaPrevia(), viva(idEscena("Escena vertical")));
}

TEST_F(EscenasMotor, QuitarEscena) {
  struct Caso {
    const char* nombre;
    bool estudio;
    std::string quitada;
    std::string programa;        // expected program after, by name
    std::string previa;          // expected preview entry after ("" none)
    bool aviso;
  };
  // Taking A off program brings in B, the first horizontal scene left. In studio mode C is in
  // preview and A on program: removing A changes the program to B and keeps C in preview, while
  // removing C keeps A on program and moves the preview to A.
  const std::vector<Caso> casos{
      {"la única del lienzo", false, "Escena vertical", "A", "", true},
      {"una que no existe", false, "", "A", "", true},
      {"el programa fuera de estudio", false, "A", "B", "", false},
      {"otra fuera de estudio", false, "C", "A", "", false},
      // The removed scene must leave the air and the preview.
      {"el programa en estudio", true, "A", "B", "C", false},
      {"la vista previa en estudio", true, "C", "A", "A", false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    auto coleccion = conEscenas({{"A", H}, {"B", H}, {"C", H}, {"Escena vertical", V}});
    // A shows C nested, and a source only A's element uses.
    DefinicionFuente fuente{.tipo = "color_prueba", .nombre = "Color"};
    coleccion.fuentes.push_back(fuente);
    // An element's fuente can hold the id of a scene as well as that of a source. Removing C must
    // take the second element with it, leaving A with one; removing A must leave the source in the
    // collection although its element is gone.
    coleccion.escenas[0].elementos = {{.fuente = fuente.id}, {.fuente = coleccion.escenas[2].id}};
    arrancar(coleccion);
    if (caso.estudio) {
      motor_->alternarModoEstudio();
      motor_->elegirEscena(idEscena("C"), H);
    }
    const Uuid quitada = caso.quitada.empty() ? Uuid::nuevo() : idEscena(caso.quitada);
    motor_->quitarEscena(quitada);

    EXPECT_EQ(motor_->aviso().has_value(), caso.aviso);
    if (caso.aviso) {
      EXPECT_EQ(*motor_->aviso(), "Cada lienzo necesita al menos una escena");
      EXPECT_EQ(motor_->coleccion().escenas.size(), 4U);
      continue;
    }
    EXPECT_FALSE(motor_->coleccion().escena(quitada));
    EXPECT_EQ(lienzo(H)->escenaPrograma(), viva(idEscena(caso.programa)));
    EXPECT_EQ(entradaPrograma(H), idEscena(caso.programa));
    if (caso.estudio) {
      EXPECT_EQ(entradaVistaPrevia(H), idEscena(caso.previa));
      EXPECT_EQ(lienzo(H)->escenaVistaPrevia(), viva(idEscena(caso.previa)));
    }
    EXPECT_EQ(motor_->coleccion().fuentes.size(), 1U) << "sources stay with scene removal";
    if (caso.quitada == "C") {
      EXPECT_EQ(motor_->coleccion().escena(idEscena("A"))->elementos.size(), 1U) << "its nested element goes";
    }
  }
}

TEST_F(EscenasMotor, DuplicarCopiaConIdsNuevosYNoElige) {
  auto coleccion = conEscenas({{"Escena", H}, {"Escena vertical", V}});
  DefinicionFuente f{.tipo = "color_prueba", .nombre = "Color"};
  coleccion.fuentes.push_back(f);
  // Two elements share a source but differ in position and rotation, so a copy that loses a field
  // or swaps their order is noticed.
  coleccion.escenas[0].elementos = {{.fuente = f.id, .posicion = {3, 4}}, {.fuente = f.id, .rotacion = 90}};
  arrancar(coleccion);
  const Uuid original = idEscena("Escena");
  motor_->duplicarEscena(original);
  motor_->duplicarEscena(original);
  motor_->duplicarEscena(Uuid::nuevo());
  EXPECT_EQ(nombresEscenas(H), (std::vector<std::string>{"Escena", "Escena (copia)", "Escena (copia)"}));
  const auto& escenas = motor_->coleccion().escenas;
  // The copies go to the end of the list: 0 is the original, 1 the vertical scene and 2 the first
  // copy.
  const auto& copia = escenas[2];
  EXPECT_NE(copia.id, original);
  EXPECT_EQ(copia.lienzo, H);
  ASSERT_EQ(copia.elementos.size(), 2U);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NE(copia.elementos[i].id, escenas[0].elementos[i].id);
    // With the id made equal, one comparison covers the remaining fields of the element.
    auto igual = copia.elementos[i];
    igual.id = escenas[0].elementos[i].id;
    EXPECT_EQ(igual, escenas[0].elementos[i]);
  }
  EXPECT_EQ(entradaPrograma(H), original);
  // The copy has live objects already, although it was not chosen.
  EXPECT_EQ(viva(copia.id)->elementos.size(), 2U);
}

TEST_F(EscenasMotor, RenombrarYMover) {
  // The canvases are interleaved, so a scene's place in the whole list differs from its place in
  // its canvas's list, and moves must count by the latter.
  arrancar(conEscenas({{"H1", H}, {"V1", V}, {"H2", H}, {"V2", V}, {"H3", H}}));
  const auto version = motor_->cambiosVersion();
  motor_->renombrarEscena(idEscena("H1"), "");
  motor_->renombrarEscena(Uuid::nuevo(), "Nada");
  EXPECT_EQ(motor_->cambiosVersion(), version) << "no change, no reconciliation";
  motor_->renombrarEscena(idEscena("H2"), "  ");
  EXPECT_EQ(nombresEscenas(H), (std::vector<std::string>{"H1", "  ", "H3"}));
  // Gives the scene its old name back, as the cases below find scenes by name.
  motor_->renombrarEscena(idEscena("  "), "H2");

  struct Caso {
    std::string escena;
    int paso;
    std::vector<std::string> orden;  // the whole list afterwards
  };
  // The rows build on each other, since the engine is not started again between them. The first
  // three steps leave the canvas's list and change nothing. H1 by 1 swaps indices 0 and 2, passing
  // over V1. H2 by 2 then swaps indices 0 and 4 and leaves H1 in the middle: a swap, not a shift
  // of the scenes between.
  const std::vector<Caso> casos{
      {"H1", -1, {"H1", "V1", "H2", "V2", "H3"}},
      {"H3", 1, {"H1", "V1", "H2", "V2", "H3"}},
      {"H1", 3, {"H1", "V1", "H2", "V2", "H3"}},
      {"H1", 1, {"H2", "V1", "H1", "V2", "H3"}},
      {"H2", 2, {"H3", "V1", "H1", "V2", "H2"}},
      {"V2", -1, {"H3", "V2", "H1", "V1", "H2"}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.escena + " " + std::to_string(caso.paso));
    motor_->moverEscena(idEscena(caso.escena), caso.paso);
    std::vector<std::string> orden;
    for (const auto& e : motor_->coleccion().escenas) orden.push_back(e.nombre);
    EXPECT_EQ(orden, caso.orden);
  }
}

}  // namespace
}  // namespace travia

#include <gtest/gtest.h>

#include <limits>

#include "audio/MezcladorAudio.h"
#include "engine/MotorTravia.h"
#include "foundation/Enumeracion.h"
#include "testing/engine/EntornoMotor.h"

namespace travia {
namespace {

using pruebas::EntornoMotor;

std::vector<std::string> nombres(const std::vector<std::shared_ptr<CanalAudioMezcla>>& canales) {
  std::vector<std::string> n;
  for (const auto& c : canales) n.push_back(c->nombre());
  return n;
}

// Globals first, then by name in plain code-point order after canonical
// normalisation; channels whose source is not heard are not shown.
TEST(CanalesMotor, LaListaMuestraGlobalesYCanalesActivosEnOrden) {
  EntornoMotor e;
  auto perfil = EntornoMotor::perfilPequeno();
  perfil.audio.escritorio = "sistema";
  perfil.audio.microfono = "predeterminado";
  e.escribirPerfil(perfil);
  auto c = EntornoMotor::coleccionBasica();
  c.fuentes.clear();
  c.escenas[0].elementos.clear();
  c.escenas[1].elementos.clear();
  for (const char* nombre : {"voz", "Banda", "audio", "e\xCC\x81xito", "\xC3\xA9pica", "oculta"}) {
    DefinicionFuente f{.tipo = "tono_prueba", .nombre = nombre};
    c.escenas[0].elementos.push_back({.fuente = f.id, .visible = std::string(nombre) != "oculta"});
    c.fuentes.push_back(f);
  }
  DefinicionFuente apartada{.tipo = "tono_prueba", .nombre = "Apartada"};
  c.fuentes.push_back(apartada);
  e.escribirColeccion(c);
  auto motor = e.arrancar();

  // "é" composed sorts after "e" + accent once both are normalised, and both after ASCII.
  EXPECT_EQ(nombres(motor->canalesVisibles()),
            (std::vector<std::string>{"Audio del escritorio", "Micrófono/Auxiliar", "Banda", "audio", "voz",
                                      "\xC3\xA9pica", "e\xCC\x81xito"}));
}

TEST(CanalesMotor, GuardarCanalEscribeCadaValorDondeSeGuarda) {
  EntornoMotor e;
  auto perfil = EntornoMotor::perfilPequeno();
  perfil.audio.escritorio = "sistema";
  e.escribirPerfil(perfil);
  e.escribirColeccion(EntornoMotor::coleccionBasica());
  auto motor = e.arrancar();
  const auto idTono = motor->coleccion().fuentes[1].id;
  auto canal = motor->mezclador().canal(std::string_view(idTono.texto()));
  ASSERT_NE(canal, nullptr);

  struct Caso {
    float balance;
    double guardado;
  };
  for (const auto& caso : std::vector<Caso>{{0.75F, 0.5}, {0.0F, -1.0}, {1.0F, 1.0}}) {
    SCOPED_TRACE(caso.balance);
    canal->establecerBalance(caso.balance);
    motor->guardarCanal(*canal);
    EXPECT_DOUBLE_EQ(motor->coleccion().fuentes[1].balance, caso.guardado);
  }
  canal->establecerVolumenDB(-200);  // the fader at the bottom: silence
  canal->establecerSilenciado(true);
  canal->establecerDesfaseSincronizacionMs(120);
  canal->establecerMonitoreo(ModoMonitoreoAudio::soloMonitor);
  canal->establecerMono(true);
  motor->guardarCanal(*canal);
  const auto antesMono = motor->coleccion();
  const auto& d = motor->coleccion().fuentes[1];
  EXPECT_EQ(d.volumenDB, -100);
  EXPECT_TRUE(d.silenciado);
  EXPECT_EQ(d.desfaseMs, 120);
  EXPECT_EQ(d.monitoreo, 1);
  canal->establecerMono(false);
  motor->guardarCanal(*canal);
  EXPECT_EQ(motor->coleccion(), antesMono);
  EXPECT_EQ(motor->definicionDeCanal(*canal), d);

  // The global channels store volume and mute in the profile, nothing else.
  auto escritorio = motor->mezclador().canal(std::string_view("global-escritorio"));
  ASSERT_NE(escritorio, nullptr);
  EXPECT_EQ(motor->definicionDeCanal(*escritorio), std::nullopt);
  escritorio->establecerVolumenDB(-1000);
  escritorio->establecerSilenciado(true);
  escritorio->establecerBalance(0.1F);
  const auto coleccionAntes = motor->coleccion();
  motor->guardarCanal(*escritorio);
  EXPECT_EQ(motor->coleccion(), coleccionAntes);
  EXPECT_EQ(Perfil::cargar().audio.volumenEscritorioDB, -100);
  EXPECT_TRUE(Perfil::cargar().audio.escritorioSilenciado);

  // After a restart the global channel is silent again and the source channel
  // keeps what was saved.
  motor->detenerTodo();
  e.motor.reset();
  motor.reset();
  auto otro = e.arrancar();
  auto escritorio2 = otro->mezclador().canal(std::string_view("global-escritorio"));
  EXPECT_EQ(escritorio2->volumenDB(), -std::numeric_limits<float>::infinity());
  EXPECT_TRUE(escritorio2->silenciado());
  auto canal2 = otro->mezclador().canal(std::string_view(idTono.texto()));
  EXPECT_FALSE(canal2->mono());
  EXPECT_EQ(canal2->monitoreo(), ModoMonitoreoAudio::soloMonitor);

  // A channel whose definition left the collection writes nothing.
  otro->modificarColeccion([](Coleccion& c) { c.fuentes.erase(c.fuentes.begin() + 1); });
  const auto quedan = otro->coleccion();
  otro->guardarCanal(*canal2);
  EXPECT_EQ(otro->coleccion(), quedan);
  EXPECT_EQ(otro->definicionDeCanal(*canal2), std::nullopt);
}

// Fault: a balance read from escenas.json beyond what a float holds became an
// infinite balance on the channel, so every later save of that channel (a
// mute, a volume) was refused and lost. Whatever number the file holds, the
// channel takes it limited as the mixer plays it and the operator's changes
// are saved; the offset stays as written.
TEST(CanalesMotor, UnCanalLeidoConNumerosExtremosSeSigueGuardando) {
  constexpr double mayor = std::numeric_limits<double>::max();
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Caso {
    double guardado;  // volume, balance and offset in the file
    float volumen;
    float balance;
  };
  for (const Caso c : {Caso{1e300, 26.0F, 1.0F}, Caso{-1e300, -inf, 0.0F}, Caso{mayor, 26.0F, 1.0F},
                       Caso{-mayor, -inf, 0.0F}, Caso{1e18, 26.0F, 1.0F}, Caso{-0.0, -0.0F, 0.5F}}) {
    SCOPED_TRACE(c.guardado);
    EntornoMotor e;
    auto coleccion = EntornoMotor::coleccionBasica();
    coleccion.fuentes[1].volumenDB = c.guardado;
    coleccion.fuentes[1].balance = c.guardado;
    coleccion.fuentes[1].desfaseMs = c.guardado;
    e.escribirColeccion(coleccion);
    auto motor = e.arrancar();
    auto canal = motor->mezclador().canal(std::string_view(coleccion.fuentes[1].id.texto()));
    ASSERT_NE(canal, nullptr);
    EXPECT_EQ(canal->volumenDB(), c.volumen);
    EXPECT_EQ(canal->balance(), c.balance);
    EXPECT_EQ(canal->desfaseSincronizacionMs(), c.guardado);
    canal->establecerSilenciado(true);
    motor->guardarCanal(*canal);
    const auto& d = motor->coleccion().fuentes[1];
    EXPECT_TRUE(d.silenciado) << "the operator's change was saved";
    EXPECT_EQ(d.balance, static_cast<double>(c.balance) * 2.0 - 1.0);
    EXPECT_EQ(d.desfaseMs, c.guardado);
  }
}

// Only what a running canvas has on program is heard, besides the globals.
TEST(CanalesMotor, SoloSeOyeLoQueEstaEnProgramaDeUnLienzoEnMarcha) {
  EntornoMotor e;
  auto perfil = EntornoMotor::perfilPequeno();
  perfil.audio.microfono = "predeterminado";
  e.escribirPerfil(perfil);
  Coleccion c = EntornoMotor::coleccionBasica();
  c.fuentes.clear();
  for (auto& s : c.escenas) s.elementos.clear();
  auto agregar = [&](const char* nombre) {
    c.fuentes.push_back({.tipo = "tono_prueba", .nombre = nombre});
    return c.fuentes.back().id;
  };
  const auto programa = agregar("programa");
  const auto oculta = agregar("oculta");
  const auto previa = agregar("previa");
  const auto vertical = agregar("vertical");
  const auto ambas = agregar("ambas");
  c.escenas[0].elementos = {{.fuente = programa}, {.fuente = oculta, .visible = false}, {.fuente = ambas}};
  c.escenas[1].elementos = {{.fuente = vertical}, {.fuente = ambas}};
  DefinicionEscena otra{.nombre = "Previa", .lienzo = Orientacion::horizontal};
  otra.elementos = {{.fuente = previa}};
  c.escenas.push_back(otra);
  e.escribirColeccion(c);
  auto motor = e.arrancar();

  auto oidos = [&] {
    std::set<std::string> n;
    for (const auto& canal : motor->mezclador().canales()) {
      if (canal->global() || canal->activo()) n.insert(canal->nombre());
    }
    return n;
  };
  EXPECT_EQ(oidos(), (std::set<std::string>{"Micrófono/Auxiliar", "programa", "ambas", "vertical"}));

  // Switching the vertical canvas off silences what only it showed.
  motor->modificarPerfil([](Perfil& p) { p.video.verticalActivo = false; });
  EXPECT_EQ(oidos(), (std::set<std::string>{"Micrófono/Auxiliar", "programa", "ambas"}));

  // A scene on preview is not heard; once on program it is.
  auto& lienzo = *motor->compositor().horizontal;
  lienzo.establecerModoEstudio(true);
  lienzo.establecerVistaPrevia(motor->vivos().escenas.at(otra.id));
  e.cola->ejecutarPendientes();
  EXPECT_EQ(oidos(), (std::set<std::string>{"Micrófono/Auxiliar", "programa", "ambas"}));
  // The outgoing scene is heard while the transition runs, and falls silent
  // once it has ended, though the canvas says nothing then.
  lienzo.transicionarAPrograma();
  e.cola->ejecutarPendientes();
  EXPECT_EQ(oidos(), (std::set<std::string>{"Micrófono/Auxiliar", "programa", "ambas", "previa"}));
  EXPECT_TRUE(e.cola->esperarHasta([&] {
    e.cola->avanzar(0.1);
    return oidos() == std::set<std::string>{"Micrófono/Auxiliar", "previa"};
  }));
  (void)oculta;
}

}  // namespace
}  // namespace travia

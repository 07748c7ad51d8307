#include "engine/MotorTravia.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

#include "audio/MezcladorAudio.h"
#include "foundation/Enumeracion.h"
#include "foundation/Idioma.h"
#include "foundation/Reloj.h"
#include "output/encoding/SesionCodificacion.h"
#include "platform/files/Archivos.h"
#include "testing/encoding/LienzoFalso.h"
#include "testing/encoding/SalidaGrabada.h"
#include "testing/engine/EntornoMotor.h"

namespace travia {
namespace {

namespace fs = std::filesystem;
using pruebas::EntornoMotor;

// Catches a construction that builds live objects before the canvases exist,
// starts rendering before the scenes are in place, builds the global channels
// before the collection, or reads devices before the show runs.
TEST(MotorTravia, SeConstruyeEnElOrdenDeLaMuestra) {
  EntornoMotor e;
  auto perfil = EntornoMotor::perfilPequeno();
  perfil.audio.escritorio = "sistema";
  e.escribirPerfil(perfil);
  e.escribirColeccion(EntornoMotor::coleccionBasica());

  std::vector<std::string> pasos;
  std::mutex cerrojo;
  e.alCrear = [&](const std::string& tipo) {
    auto motor = MotorTravia::actual();
    std::lock_guard g(cerrojo);
    pasos.push_back(tipo + (motor ? " con motor actual" : " sin motor actual") +
                    (motor && motor->compositor().horizontal->enMarcha() ? " y lienzo en marcha" : ""));
  };
  DependenciasMotor d;
  std::weak_ptr<MotorTravia> visto;
  d.entradas = [&] {
    auto motor = MotorTravia::actual();
    std::lock_guard g(cerrojo);
    pasos.push_back(std::string("dispositivos") +
                    (motor && motor->compositor().horizontal->enMarcha() ? " con lienzo en marcha" : ""));
    return std::vector<DispositivoSimple>{{"mic-1", "Micrófono 1"}, {"", "Ninguno"}};
  };
  d.salidas = [] { return std::vector<DispositivoSimple>{{"sink-1", "Altavoces"}}; };
  auto motor = e.arrancar(d);
  ASSERT_TRUE(e.cola->esperarHasta([&] { return !motor->salidasAudio().empty(); }));

  const std::vector<std::string> esperados{
      "color_prueba con motor actual", "tono_prueba con motor actual", "captura_salida_audio con motor actual",
      "dispositivos con lienzo en marcha"};
  EXPECT_EQ(pasos, esperados);
  EXPECT_EQ(motor->entradasAudio(), (std::vector<DispositivoSimple>{{"mic-1", "Micrófono 1"}}));
  EXPECT_EQ(motor->salidasAudio(), (std::vector<DispositivoSimple>{{"sink-1", "Altavoces"}}));
  const auto& c = motor->coleccion();
  EXPECT_EQ(motor->compositor().horizontal->escenaPrograma(), motor->vivos().escenas.at(c.escenas[0].id));
  EXPECT_EQ(motor->compositor().vertical->escenaPrograma(), motor->vivos().escenas.at(c.escenas[1].id));
  EXPECT_TRUE(motor->compositor().vertical->enMarcha());
}

TEST(MotorTravia, ActualSoloMientrasElMotorExiste) {
  EntornoMotor e;
  EXPECT_EQ(MotorTravia::actual(), nullptr);
  auto motor = e.arrancar();
  EXPECT_EQ(MotorTravia::actual(), motor);
  e.motor.reset();
  motor.reset();
  EXPECT_EQ(MotorTravia::actual(), nullptr);
}

// Catches a repair written to disk at start, or one that never happens.
TEST(MotorTravia, UnaTransicionDesconocidaSeReparaSoloEnMemoria) {
  EntornoMotor e;
  auto perfil = EntornoMotor::perfilPequeno();
  perfil.general.transicion = "transicion_de_otra_version";
  perfil.audio.dispositivoMonitoreo = "";
  e.escribirPerfil(perfil);
  const auto antes = pruebas::leerArchivo(e.archivoPerfil());
  auto motor = e.arrancar();
  EXPECT_EQ(motor->perfil().general.transicion, "fade_transition");
  EXPECT_EQ(pruebas::leerArchivo(e.archivoPerfil()), antes);
  EXPECT_EQ(motor->mezclador().dispositivoMonitoreo(), std::nullopt);
}

// Catches the stand-in fade written over an unknown transition by the first save after start (a profile from
// a newer version losing its transition), and an operator's own choice not stored.
TEST(MotorTravia, UnaTransicionDesconocidaSigueEnElArchivoTrasGuardar) {
  struct Caso {
    const char* nombre;
    std::function<void(MotorTravia&)> accion;
    std::string enArchivo;
  };
  const Caso casos[] = {
      {"another setting changed",
       [](MotorTravia& m) { m.modificarPerfil([](Perfil& p) { p.general.confirmarAlIniciar = false; }); },
       "transicion_de_otra_version"},
      {"everything stopped", [](MotorTravia& m) { m.detenerTodo(); }, "transicion_de_otra_version"},
      {"the cut chosen",
       [](MotorTravia& m) { m.modificarPerfil([](Perfil& p) { p.general.transicion = "cut_transition"; }); },
       "cut_transition"},
      {"the cut chosen, then the fade",
       [](MotorTravia& m) {
         m.modificarPerfil([](Perfil& p) { p.general.transicion = "cut_transition"; });
         m.modificarPerfil([](Perfil& p) { p.general.transicion = "fade_transition"; });
       },
       "fade_transition"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EntornoMotor e;
    auto perfil = EntornoMotor::perfilPequeno();
    perfil.general.transicion = "transicion_de_otra_version";
    e.escribirPerfil(perfil);
    auto motor = e.arrancar();
    e.cola->ejecutarPendientes();
    c.accion(*motor);
    e.cola->ejecutarPendientes();
    EXPECT_EQ(Perfil::cargar().general.transicion, c.enArchivo);
    EXPECT_NE(motor->perfil().general.transicion, "transicion_de_otra_version");
  }
}

// Catches a warning taken back that clears another one, or one that stays after it was taken back.
TEST(MotorTravia, RetirarUnAvisoSoloQuitaEse) {
  EntornoMotor e;
  auto motor = e.arrancar();
  motor->avisarMientras("lienzo horizontal", [] { return "Lienzo horizontal: se están perdiendo fotogramas"; });
  e.cola->ejecutarPendientes();
  motor->retirarAviso("otro aviso");
  e.cola->ejecutarPendientes();
  EXPECT_EQ(motor->aviso(), std::optional<std::string>("Lienzo horizontal: se están perdiendo fotogramas"));
  motor->retirarAviso("lienzo horizontal");
  e.cola->ejecutarPendientes();
  EXPECT_EQ(motor->aviso(), std::nullopt);
}

// Catches a loss's warning taken back that blanks the header while an older loss still stands, two standing
// losses of which only the newest is named, one that brings back a warning with nothing standing behind it,
// a failure hidden under a passing remark that dismissing the remark erases for good, and a dismissed
// warning that comes back.
TEST(MotorTravia, RetirarElAvisoMasNuevoDevuelveElQueSigueEnPie) {
  EntornoMotor e;
  auto motor = e.arrancar();
  auto texto = [](const char* t) { return [t] { return std::string(t); }; };
  std::vector<std::string> terminados;
  auto conexion = motor->avisosTerminados().conectar([&](const std::string& t) { terminados.push_back(t); });
  const auto aviso = [&] {
    e.cola->ejecutarPendientes();
    return motor->aviso().value_or("(ninguno)");
  };
  motor->avisarMientras("canal", texto("canal"));
  motor->avisarMientras("lienzo", texto("lienzo"));
  EXPECT_EQ(aviso(), "canal\nlienzo") << "both stand, one line each";
  motor->retirarAviso("lienzo", texto("lienzo de nuevo bien"));
  EXPECT_EQ(aviso(), "canal");
  EXPECT_EQ(terminados, std::vector<std::string>{"lienzo de nuevo bien"});

  // A warning with no cause hides what stands until it goes; taking back a cause it covers changes nothing
  // shown, and dismissing it shows again what still stands under it.
  motor->avisarMientras("lienzo", texto("lienzo"));
  motor->avisar("Cada lienzo necesita al menos una escena");
  motor->retirarAviso("canal");
  EXPECT_EQ(aviso(), "Cada lienzo necesita al menos una escena");
  motor->descartarAviso();
  EXPECT_EQ(aviso(), "lienzo") << "the operator dismissed only the remark";
  motor->descartarAviso();
  EXPECT_EQ(aviso(), "(ninguno)") << "the operator dismissed what stood";
  motor->retirarAviso("lienzo");
  EXPECT_EQ(aviso(), "(ninguno)");

  // Every cause over: nothing is left to show.
  motor->avisarMientras("canal", texto("canal"));
  motor->avisarMientras("lienzo", texto("lienzo"));
  motor->retirarAviso("canal");
  EXPECT_EQ(aviso(), "lienzo");
  motor->retirarAviso("lienzo");
  EXPECT_EQ(aviso(), "(ninguno)");
}

// Catches an unknown transition replaced without a word (the next save loses it), and a huge one
// copied whole into the warning.
TEST(MotorTravia, UnaTransicionDesconocidaSeAvisaAlArrancar) {
  struct Caso {
    const char* nombre;
    std::string transicion;
    std::string nombrada;  // what the warning shows of it
  };
  const Caso casos[] = {
      {"a short id", "transicion_de_otra_version", "«transicion_de_otra_version»"},
      {"10 MB of it", std::string(10 << 20, 'x'), "«" + std::string(40, 'x') + "…»"},
      {"cut inside a character", std::string(39, 'a') + "ñ" + std::string(100, 'b'), "«" + std::string(39, 'a') + "…»"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EntornoMotor e;
    auto perfil = EntornoMotor::perfilPequeno();
    perfil.general.transicion = c.transicion;
    e.escribirPerfil(perfil);
    auto motor = e.arrancar();
    e.cola->ejecutarPendientes();
    EXPECT_EQ(motor->perfil().general.transicion, "fade_transition");
    ASSERT_TRUE(motor->aviso());
    EXPECT_NE(motor->aviso()->find("perfil.json"), std::string::npos) << *motor->aviso();
    EXPECT_NE(motor->aviso()->find(c.nombrada), std::string::npos) << *motor->aviso();
    EXPECT_LT(motor->aviso()->size(), 400u);
  }
}

TEST(MotorTravia, ElLienzoVerticalApagadoTieneEscenasPeroNoRenderiza) {
  EntornoMotor e;
  auto perfil = EntornoMotor::perfilPequeno();
  perfil.video.verticalActivo = false;
  perfil.audio.dispositivoMonitoreo = "salida-prueba";
  e.escribirPerfil(perfil);
  e.escribirColeccion(EntornoMotor::coleccionBasica());
  auto motor = e.arrancar();
  EXPECT_TRUE(motor->compositor().horizontal->enMarcha());
  EXPECT_FALSE(motor->compositor().vertical->enMarcha());
  const auto vertical = motor->coleccion().escenas[1];
  ASSERT_TRUE(motor->vivos().escenas.contains(vertical.id));
  EXPECT_EQ(motor->vivos().escenas.at(vertical.id)->tamano, (Tamano{36, 64}));
  EXPECT_EQ(motor->mezclador().dispositivoMonitoreo(), std::optional<std::string>("salida-prueba"));
}

// Bad documents: the engine starts with what it could read, tells the
// operator once, and never writes over a file it could not read.
TEST(MotorTravia, DocumentosDefectuososNoImpidenArrancarNiSePierden) {
  struct Caso {
    const char* nombre;
    std::string perfil;     // empty: the small profile
    std::string coleccion;  // empty: the basic collection
    bool avisa;
  };
  const auto basica = nlohmann::json(EntornoMotor::coleccionBasica()).dump();
  const std::vector<Caso> casos{
      {"escenas.json cortado", "", basica.substr(0, basica.size() / 2), true},
      {"perfil.json con tipos equivocados", R"({"video":{"verticalActivo":"sí"},"audio":{"microfono":7}})", "", true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    EntornoMotor e;
    if (!caso.perfil.empty()) plataforma::escribirAtomico(e.archivoPerfil(), caso.perfil);
    if (caso.coleccion.empty()) {
      e.escribirColeccion(EntornoMotor::coleccionBasica());
    } else {
      plataforma::escribirAtomico(e.archivoColeccion(), caso.coleccion);
    }
    const auto perfilAntes = pruebas::leerArchivo(e.archivoPerfil());
    const auto coleccionAntes = pruebas::leerArchivo(e.archivoColeccion());
    auto motor = e.arrancar();
    ASSERT_EQ(motor->aviso().has_value(), caso.avisa);
    EXPECT_NE(motor->aviso()->find("No se pudo leer"), std::string::npos);
    // A change saves both documents; the unreadable one goes aside first.
    motor->modificarPerfil([](Perfil& p) { p.general.duracionTransicionMs = 500; });
    motor->guardarYa();
    bool apartado = false;
    for (const auto& entrada : fs::directory_iterator(e.carpeta())) {
      if (entrada.path().filename().string().find(".ilegible-") == std::string::npos) continue;
      const auto contenido = pruebas::leerArchivo(entrada.path());
      apartado = apartado || contenido == perfilAntes || contenido == coleccionAntes;
    }
    EXPECT_TRUE(apartado);
    motor->descartarAviso();
    e.cola->ejecutarPendientes();
    EXPECT_FALSE(motor->aviso());
  }
}

// A broken reference in the collection skips that element live and keeps it
// in the document; of the two, only the scene shown inside itself is told.
TEST(MotorTravia, ReferenciasRotasSeSaltanEnVivoYSeConservan) {
  EntornoMotor e;
  auto c = EntornoMotor::coleccionBasica();
  const Uuid perdida = Uuid::nuevo();
  c.escenas[0].elementos.push_back({.fuente = perdida});
  c.escenas[0].elementos.push_back({.fuente = c.escenas[0].id});
  e.escribirColeccion(c);
  auto motor = e.arrancar();
  EXPECT_EQ(motor->aviso(), T("La escena «{0}» no puede mostrarse dentro de sí misma.", c.escenas[0].nombre));
  EXPECT_EQ(motor->vivos().escenas.at(c.escenas[0].id)->elementos.size(), 2U);
  EXPECT_EQ(motor->coleccion(), c);
  motor->guardarYa();
  EXPECT_EQ(Coleccion::cargar(), c);
}

// The mixer's program reaches every running session; with none it goes
// nowhere and nothing fails.
TEST(MotorTravia, ElAudioMezcladoLlegaACadaSesion) {
  EntornoMotor e;
  auto motor = e.arrancar();
  auto lienzo = pruebas::LienzoFalso::crear({64, 36, 30});
  auto salida = std::make_shared<pruebas::SalidaGrabada>();
  AjustesSalida ajustes;
  ajustes.bitrateVideoKbps = 300;
  auto sesion = SesionCodificacion::crear(Orientacion::horizontal, lienzo->acceso(), ajustes, {salida});
  ASSERT_TRUE(sesion.has_value());
  motor->sesiones().poner(TablaSesiones::clave(true, Orientacion::horizontal), *sesion);
  EXPECT_EQ(TablaSesiones::clave(false, Orientacion::vertical), "grabacion-Vertical");
  lienzo->emitir(3, Reloj::ahora());
  EXPECT_TRUE(salida->esperar([](const auto& eventos) {
    return std::any_of(eventos.begin(), eventos.end(), [](const auto& ev) {
      const auto* p = std::get_if<Paquete>(&ev);
      return p && p->tipo == Paquete::Tipo::audio;
    });
  }));
  motor->sesiones().quitar(TablaSesiones::clave(true, Orientacion::horizontal));
  (*sesion)->terminar();
}

class VistaContada final : public VistaLienzo {
 public:
  void conectar() override {}
  void desconectar() override {}
  void dibujarSeleccion() override { ++dibujos; }
  int dibujos = 0;
};

// A registered view redraws its selection after each reconciliation; one
// that left, or was freed, is never called again.
TEST(MotorTravia, LasVistasRegistradasRedibujanTrasCadaReconciliacion) {
  EntornoMotor e;
  e.escribirColeccion(EntornoMotor::coleccionBasica());
  auto motor = e.arrancar();
  auto una = std::make_shared<VistaContada>();
  auto otra = std::make_shared<VistaContada>();
  auto liberada = std::make_shared<VistaContada>();
  motor->registrarVista(una);
  motor->registrarVista(otra);
  motor->registrarVista(liberada);
  liberada.reset();
  motor->modificarColeccion([](Coleccion& c) { c.fuentes[0].nombre = "Otro"; });
  EXPECT_EQ(una->dibujos, 1);
  EXPECT_EQ(otra->dibujos, 1);
  motor->retirarVista(otra.get());
  motor->modificarColeccion([](Coleccion& c) { c.fuentes[0].nombre = "Otro más"; });
  EXPECT_EQ(una->dibujos, 2);
  EXPECT_EQ(otra->dibujos, 1);
}

// Quitting saves both documents at once, a pending delayed save included,
// and stops the canvases and every source.
TEST(MotorTravia, DetenerTodoGuardaYDetieneSinEsperarAlGuardadoPendiente) {
  EntornoMotor e;
  auto perfil = EntornoMotor::perfilPequeno();
  perfil.audio.microfono = "predeterminado";
  e.escribirPerfil(perfil);
  e.escribirColeccion(EntornoMotor::coleccionBasica());
  auto motor = e.arrancar();
  motor->modificarColeccion([](Coleccion& c) { c.nombre = "Sin guardar aún"; });
  motor->detenerTodo();
  EXPECT_EQ(Coleccion::cargar(), motor->coleccion());
  EXPECT_EQ(Perfil::cargar(), motor->perfil());
  EXPECT_FALSE(motor->compositor().horizontal->enMarcha());
  EXPECT_FALSE(motor->compositor().vertical->enMarcha());
  for (const auto& creada : e.creadas()) {
    SCOPED_TRACE(creada.tipo);
    EXPECT_EQ(creada.fuente->llamadas().back(), "detener");
  }
  EXPECT_EQ(e.creadas().size(), 3U);
}

TEST(MotorTravia, AjustesParaServicioDelLienzoYDelPerfil) {
  EntornoMotor e;
  auto perfil = EntornoMotor::perfilPequeno();
  perfil.video.verticalActivo = false;
  perfil.salida.bitrateVideoKbps = 4500;
  perfil.salida.bitrateAudioKbps = 128;
  perfil.salida.intervaloClaveSegundos = 1.5;
  perfil.salida.perfil = PerfilVideoVivo::high;
  e.escribirPerfil(perfil);
  auto motor = e.arrancar();
  // The vertical canvas is off and still has its format.
  const auto a = motor->ajustesParaServicio(Orientacion::vertical);
  EXPECT_EQ(a.ancho, 36);
  EXPECT_EQ(a.alto, 64);
  EXPECT_EQ(a.fps, 5);
  EXPECT_EQ(a.bitrateVideoKbps, 4500);
  EXPECT_EQ(a.bitrateAudioKbps, 128);
  EXPECT_EQ(a.intervaloClaveSegundos, 1.5);
  EXPECT_EQ(a.perfil, "high");
  EXPECT_EQ(a.codec, "h264");

  // A format saved while on air waits for the canvas to be idle; the checks already judge the saved one.
  motor->establecerEstadoVivo({.transmitiendo = true});
  motor->modificarPerfil([](Perfil& p) { p.video.horizontal = {96, 54, 25}; });
  ASSERT_NE(motor->formato(Orientacion::horizontal), (FormatoVideo{96, 54, 25}));
  const auto h = motor->ajustesParaServicio(Orientacion::horizontal);
  EXPECT_EQ(h.ancho, 96);
  EXPECT_EQ(h.alto, 54);
  EXPECT_EQ(h.fps, 25);
  motor->establecerEstadoVivo({});
}

// A warning handed over as a way to write it is written again when the language changes, each part of a
// joined warning on its own; one handed over already written stays as given; the change is announced
// (catches a warning left in the language it first appeared in).
TEST(MotorTravia, ElAvisoSigueAlIdioma) {
  EntornoMotor e;
  auto motor = e.arrancar();
  struct Idiomas {
    ~Idiomas() { Idioma::compartido().actual(IdiomaApp::espanol); }
  } volver;
  Idioma::compartido().actual(IdiomaApp::espanol);
  auto escrito = [](const char* es, const char* en) {
    return [es, en] { return std::string(Idioma::compartido().esIngles() ? en : es); };
  };
  int avisos = 0;
  auto conexion = motor->suscribirCambios([&](Aspectos a, std::uint64_t) { avisos += contiene(a, Aspectos::aviso); });
  struct Caso {
    const char* nombre;
    std::function<void()> avisar;
    const char* espanol;
    const char* ingles;
  };
  for (const Caso& c : {
           Caso{"una parte", [&] { motor->avisar(escrito("uno", "one")); }, "uno", "one"},
           Caso{"ya escrito", [&] { motor->avisar(std::string("fijo")); }, "fijo", "fijo"},
       }) {
    SCOPED_TRACE(c.nombre);
    c.avisar();
    e.cola->ejecutarPendientes();
    EXPECT_EQ(motor->aviso(), c.espanol);
    avisos = 0;
    Idioma::compartido().actual(IdiomaApp::ingles);
    e.cola->ejecutarPendientes();
    EXPECT_EQ(motor->aviso(), c.ingles);
    EXPECT_EQ(avisos, std::string(c.espanol) != c.ingles ? 1 : 0);
    Idioma::compartido().actual(IdiomaApp::espanol);
    e.cola->ejecutarPendientes();
    EXPECT_EQ(motor->aviso(), c.espanol);
    motor->descartarAviso();
  }

  // The parts of a joined warning: a nesting the reconciler refuses joins the one shown.
  motor->avisar(escrito("uno", "one"));
  e.cola->ejecutarPendientes();
  motor->modificarColeccion([](Coleccion& c) { c.escenas[0].elementos.push_back({.fuente = c.escenas[0].id}); });
  e.cola->ejecutarPendientes();
  ASSERT_TRUE(motor->aviso().has_value());
  const std::string unido = *motor->aviso();
  ASSERT_TRUE(unido.starts_with("uno\n")) << unido;
  Idioma::compartido().actual(IdiomaApp::ingles);
  e.cola->ejecutarPendientes();
  EXPECT_EQ(*motor->aviso(), "one\n" + unido.substr(4));
}

}  // namespace
}  // namespace travia

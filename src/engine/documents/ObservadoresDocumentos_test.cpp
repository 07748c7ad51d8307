#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>

#include "audio/MezcladorAudio.h"
#include "engine/MotorTravia.h"
#include "foundation/documents/ArchivoDocumento.h"
#include "output/encoding/SesionCodificacion.h"
#include "testing/encoding/LienzoFalso.h"
#include "testing/engine/EntornoMotor.h"

namespace travia {
namespace {

namespace fs = std::filesystem;
using pruebas::EntornoMotor;

// Counts the documents written, by name, through the final rename every save makes.
class ContadorEscrituras {
 public:
  ContadorEscrituras() {
    renombrarDocumentosCon([this](const fs::path& desde, const fs::path& hacia) {
      ++escrituras[hacia.filename().string()];
      if (fallar) return EIO;
      return ::rename(desde.c_str(), hacia.c_str()) == 0 ? 0 : errno;
    });
  }
  ~ContadorEscrituras() { renombrarDocumentosCon({}); }
  std::map<std::string, int> escrituras;
  bool fallar = false;
};

void renombrarPrimeraFuente(MotorTravia& motor, const std::string& nombre) {
  motor.modificarColeccion([&](Coleccion& c) { c.fuentes[0].nombre = nombre; });
}

// Catches a save per change (the file would be rewritten on every fader
// step) and a burst whose later changes miss the write.
TEST(ObservadoresDocumentos, UnaRafagaSeGuardaUnaVez08SegundosTrasSuPrimerCambio) {
  EntornoMotor e;
  e.escribirColeccion(EntornoMotor::coleccionBasica());
  auto motor = e.arrancar();
  ContadorEscrituras contador;

  renombrarPrimeraFuente(*motor, "uno");
  e.cola->avanzar(0.3);
  motor->modificarColeccion([](Coleccion& c) { c.fuentes[1].nombre = "dos"; });
  e.cola->avanzar(0.49);
  EXPECT_EQ(contador.escrituras["escenas.json"], 0);
  e.cola->avanzar(0.01);
  EXPECT_EQ(contador.escrituras["escenas.json"], 1);
  EXPECT_EQ(Coleccion::cargar(), motor->coleccion());

  // A change after the save starts a new period of its own.
  e.cola->avanzar(0.2);  // t = 1.0
  renombrarPrimeraFuente(*motor, "tres");
  e.cola->avanzar(0.79);
  EXPECT_EQ(contador.escrituras["escenas.json"], 1);
  e.cola->avanzar(0.01);
  EXPECT_EQ(contador.escrituras["escenas.json"], 2);
  EXPECT_EQ(Coleccion::cargar(), motor->coleccion());
  EXPECT_EQ(contador.escrituras["perfil.json"], 0);
}

TEST(ObservadoresDocumentos, ElPerfilSeGuardaAlMomentoYUnValorIgualNoHaceNada) {
  EntornoMotor e;
  auto motor = e.arrancar();
  ContadorEscrituras contador;
  std::vector<Aspectos> avisos;
  // The device lists arrive whenever their thread is done; they are not what this is about.
  auto conexion = motor->suscribirCambios([&](Aspectos a, std::uint64_t) {
    if (a != Aspectos::dispositivos) avisos.push_back(a);
  });

  const auto version = motor->cambiosVersion();
  motor->establecerPerfil(motor->perfil());
  motor->modificarColeccion([](Coleccion&) {});
  e.cola->avanzar(1.0);
  EXPECT_EQ(contador.escrituras, (std::map<std::string, int>{}));
  EXPECT_EQ(motor->cambiosVersion(), version);
  EXPECT_TRUE(avisos.empty());

  // Width and height in one write: one save, one notification.
  motor->modificarPerfil([](Perfil& p) {
    p.video.horizontal.ancho = 80;
    p.video.horizontal.alto = 45;
  });
  EXPECT_EQ(contador.escrituras["perfil.json"], 1);
  EXPECT_EQ(Perfil::cargar(), motor->perfil());
  e.cola->ejecutarPendientes();
  ASSERT_EQ(avisos.size(), 1U);
  EXPECT_TRUE(contiene(avisos[0], Aspectos::perfil));
  EXPECT_TRUE(contiene(avisos[0], Aspectos::coleccion));  // the scenes took the new size
}

// Formats apply only while idle; while on air they are saved and wait.
TEST(ObservadoresDocumentos, LosFormatosSeAplicanSoloSinEmision) {
  struct Caso {
    const char* nombre;
    EstadoVivo estado;
    bool aplica;
  };
  const std::vector<Caso> casos{{"en reposo", {}, true},
                                {"transmitiendo", {.transmitiendo = true}, false},
                                {"grabando", {.grabando = true}, false}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    EntornoMotor e;
    e.escribirColeccion(EntornoMotor::coleccionBasica());
    auto motor = e.arrancar();
    motor->establecerEstadoVivo(caso.estado);
    motor->modificarPerfil([](Perfil& p) {
      p.video.horizontal = {96, 54, 5};
      p.video.verticalActivo = false;
    });
    EXPECT_EQ(Perfil::cargar().video.horizontal, (FormatoVideo{96, 54, 5}));
    const auto& escena = motor->vivos().escenas.at(motor->coleccion().escenas[0].id);
    EXPECT_EQ(motor->formato(Orientacion::horizontal) == (FormatoVideo{96, 54, 5}), caso.aplica);
    EXPECT_EQ(escena->tamano == (Tamano{96, 54}), caso.aplica);
    EXPECT_EQ(motor->compositor().vertical->enMarcha(), !caso.aplica);
    EXPECT_EQ(motor->compositor().horizontal->enMarcha(), true);
  }
}

// The live bitrate follows the profile only while streaming, and reaches
// every session, recording ones included.
TEST(ObservadoresDocumentos, ElBitrateCambiaEnVivoSoloTransmitiendo) {
  for (const bool transmitiendo : {true, false}) {
    SCOPED_TRACE(transmitiendo ? "transmitiendo" : "solo grabando");
    EntornoMotor e;
    auto motor = e.arrancar();
    auto lienzo = pruebas::LienzoFalso::crear({64, 36, 30});
    AjustesSalida ajustes;
    ajustes.bitrateVideoKbps = 800;
    auto sesion = SesionCodificacion::crear(Orientacion::horizontal, lienzo->acceso(), ajustes, {});
    ASSERT_TRUE(sesion.has_value());
    motor->sesiones().poner(TablaSesiones::clave(false, Orientacion::horizontal), *sesion);
    motor->establecerEstadoVivo({.transmitiendo = transmitiendo, .grabando = true});
    motor->modificarPerfil([](Perfil& p) { p.salida.bitrateVideoKbps = 1200; });
    EXPECT_EQ((*sesion)->video->ajustes().bitrateKbps, transmitiendo ? 1200 : 800);
    motor->sesiones().quitar(TablaSesiones::clave(false, Orientacion::horizontal));
    (*sesion)->terminar();
  }
}

TEST(ObservadoresDocumentos, ElRelojRefrescaSoloEnEmision) {
  EntornoMotor e;
  auto motor = e.arrancar();
  auto version = motor->cambiosVersion();
  e.cola->avanzar(2.0);
  EXPECT_EQ(motor->cambiosVersion(), version);
  motor->establecerEstadoVivo({.grabando = true});
  e.cola->avanzar(2.0);
  EXPECT_EQ(motor->cambiosVersion(), version + 4);
}

// A change to the desktop setting rebuilds both global channels once; the
// monitoring device follows its setting, empty meaning the default output.
TEST(ObservadoresDocumentos, ElAudioGlobalYElMonitoreoSiguenAlPerfil) {
  EntornoMotor e;
  auto perfil = EntornoMotor::perfilPequeno();
  perfil.audio.microfono = "predeterminado";
  perfil.audio.dispositivoMonitoreo = "auriculares";
  e.escribirPerfil(perfil);
  auto motor = e.arrancar();
  ASSERT_EQ(e.creadas().size(), 1U);
  EXPECT_EQ(e.creadas()[0].ajustes, (DiccionarioAjustes{{"dispositivo", ValorAjuste::texto("")}}));
  const auto microfonoAntes = e.creadaDe("captura_entrada_audio");

  motor->modificarPerfil([](Perfil& p) {
    p.audio.escritorio = "sistema";
    p.audio.microfono = "alsa_input.usb";
  });
  ASSERT_EQ(e.creadas().size(), 3U);
  EXPECT_EQ(microfonoAntes->llamadas().back(), "detener");
  EXPECT_EQ(e.creadaDe("captura_entrada_audio")->ajustes().at("dispositivo"), ValorAjuste::texto("alsa_input.usb"));
  EXPECT_NE(motor->mezclador().canal(std::string_view("global-escritorio")), nullptr);

  motor->modificarPerfil([](Perfil& p) { p.audio.escritorio = ""; });
  EXPECT_EQ(motor->mezclador().canal(std::string_view("global-escritorio")), nullptr);
  EXPECT_EQ(e.creadas().size(), 4U);  // the microphone again

  EXPECT_EQ(motor->mezclador().dispositivoMonitoreo(), std::optional<std::string>("auriculares"));
  motor->modificarPerfil([](Perfil& p) { p.audio.dispositivoMonitoreo = ""; });
  EXPECT_EQ(motor->mezclador().dispositivoMonitoreo(), std::nullopt);
}

// A number JSON cannot hold would make every later save of the document
// fail; such a write is refused and the documents keep saving.
TEST(ObservadoresDocumentos, UnNumeroNoFinitoSeRechazaYNoBloqueaLosGuardados) {
  EntornoMotor e;
  e.escribirColeccion(EntornoMotor::coleccionBasica());
  auto motor = e.arrancar();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(motor->modificarPerfil([&](Perfil& p) { p.audio.volumenMicrofonoDB = nan; }));
  EXPECT_FALSE(motor->modificarPerfil([&](Perfil& p) { p.salida.intervaloClaveSegundos = inf; }));
  EXPECT_FALSE(motor->modificarColeccion([&](Coleccion& c) { c.fuentes[0].ajustes["x"] = ValorAjuste::numero(nan); }));
  EXPECT_FALSE(motor->modificarColeccion([&](Coleccion& c) { c.escenas[0].elementos[0].rotacion = -inf; }));
  EXPECT_EQ(motor->perfil().audio.volumenMicrofonoDB, 0.0);

  EXPECT_TRUE(motor->modificarColeccion([](Coleccion& c) { c.fuentes[0].volumenDB = -6; }));
  motor->guardarYa();
  EXPECT_EQ(Coleccion::cargar(), motor->coleccion());
  EXPECT_EQ(Perfil::cargar(), motor->perfil());
}

// A failed save keeps the change in memory and tells the operator once,
// until a save succeeds again.
TEST(ObservadoresDocumentos, UnGuardadoFallidoSeAvisaUnaVez) {
  EntornoMotor e;
  auto motor = e.arrancar();
  ContadorEscrituras contador;
  contador.fallar = true;
  motor->modificarPerfil([](Perfil& p) { p.general.duracionTransicionMs = 400; });
  e.cola->ejecutarPendientes();
  ASSERT_TRUE(motor->aviso());
  EXPECT_NE(motor->aviso()->find("perfil.json"), std::string::npos);
  motor->descartarAviso();
  motor->modificarPerfil([](Perfil& p) { p.general.duracionTransicionMs = 500; });
  e.cola->ejecutarPendientes();
  EXPECT_FALSE(motor->aviso());
  EXPECT_EQ(motor->perfil().general.duracionTransicionMs, 500);

  contador.fallar = false;
  motor->modificarPerfil([](Perfil& p) { p.general.duracionTransicionMs = 600; });
  EXPECT_EQ(Perfil::cargar().general.duracionTransicionMs, 600);
  contador.fallar = true;
  motor->modificarColeccion([](Coleccion& c) { c.nombre = "Otra"; });
  e.cola->avanzar(0.8);
  ASSERT_TRUE(motor->aviso());
  EXPECT_NE(motor->aviso()->find("escenas.json"), std::string::npos);
}

// Catches a quit that saves the documents only after the recordings are finished: a session that ends
// the program while they finish would lose a change still waiting for its save.
TEST(ObservadoresDocumentos, AlSalirLosDocumentosSeGuardanAntesDeTerminarLasGrabaciones) {
  EntornoMotor e;
  e.escribirColeccion(EntornoMotor::coleccionBasica());
  auto motor = e.arrancar();
  renombrarPrimeraFuente(*motor, "sin guardar aún");
  std::optional<Coleccion> coleccionAlDetener;
  motor->alDetener = [&] { coleccionAlDetener = Coleccion::cargar(); };
  motor->detenerTodo();
  motor->alDetener = nullptr;
  ASSERT_TRUE(coleccionAlDetener);
  EXPECT_EQ(*coleccionAlDetener, motor->coleccion());
}

}  // namespace
}  // namespace travia

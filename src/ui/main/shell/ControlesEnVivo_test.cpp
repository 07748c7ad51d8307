// The controls dock, the header and the status bar against a real nginx on loopback: one destination that
// takes the stream and one on a closed port; and the quit while live, which leaves complete recordings, also
// when it comes without a question while a modal dialog is open.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <fmt/format.h>

#include <functional>

#include "engine/MotorTravia.h"
#include "engine/sessions/ControlVivo.h"
#include "engine/sessions/TablaSesiones.h"
#include "foundation/Idioma.h"
#include "output/encoding/CodificadorVideoH264.h"
#include "output/encoding/SesionCodificacion.h"
#include "streaming/multistream/Multitransmision.h"
#include "testing/rtmp/ComprobacionesRTMP.h"
#include "testing/rtmp/ServiciosRTMP.h"
#include "testing/ui/EntornoUI.h"
#include "ui/kit/BotonDJ.h"
#include "ui/kit/Paleta.h"
#include "ui/kit/Pildora.h"
#include "ui/kit/RotuloLineas.h"
#include "ui/main/docks/PanelControles.h"
#include "ui/main/shell/AplicacionTravia.h"
#include "ui/main/shell/BarraEstado.h"
#include "ui/main/shell/Cabecera.h"
#include "ui/main/shell/EstadoDestinos.h"
#include "ui/main/shell/Hojas.h"
#include "ui/main/shell/Menus.h"
#include "ui/main/shell/VentanaPrincipal.h"

namespace travia {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pruebas::EntornoUI;

template <class W>
W& de(EntornoUI& e) {
  return *e.ventana().contenido()->findChild<W*>();
}

DestinoEmision destino(const std::string& nombre, std::uint16_t puerto, Orientacion lienzo, bool activo = true) {
  DestinoEmision d{.servicioID = "personalizado",
                   .nombre = nombre,
                   .servidor = fmt::format("rtmp://127.0.0.1:{}/live", puerto),
                   .activo = activo,
                   .lienzo = lienzo};
  EXPECT_TRUE(d.asignarClave("clave-" + nombre).has_value());
  return d;
}

// The confirmation lists the enabled destinations in profile order with their canvas; disabled ones never.
TEST(PanelControles, ConfirmacionesDeTransmision) {
  Perfil p;
  p.destinos = {{.nombre = "A", .activo = true, .lienzo = Orientacion::horizontal},
                {.nombre = "Apagado", .activo = false, .lienzo = Orientacion::horizontal},
                {.nombre = "B", .activo = true, .lienzo = Orientacion::vertical}};
  const auto iniciar = PanelControles::confirmacion(true, p);
  EXPECT_EQ(iniciar.titulo, "¿Iniciar la transmisión?");
  EXPECT_EQ(iniciar.texto, "Se transmitirá a: A (horizontal), B (vertical)");
  EXPECT_EQ(iniciar.botones, QStringList({"Cancelar", "Iniciar"}));
  p.destinos.clear();
  EXPECT_EQ(PanelControles::confirmacion(true, p).texto, "Se transmitirá a: ");
  const auto detener = PanelControles::confirmacion(false, p);
  EXPECT_EQ(detener.titulo, "¿Detener la transmisión?");
  EXPECT_EQ(detener.texto, "Se cortará la transmisión en todas las plataformas.");
  EXPECT_EQ(detener.botones, QStringList({"Cancelar", "Detener"}));
}

// Which of the two confirmations the streaming button asks, by the profile's two options.
TEST(PanelControles, PreguntaSoloCuandoElPerfilLoPide) {
  struct Caso {
    bool alIniciar, alDetener;
  };
  for (const Caso c : {Caso{false, false}, Caso{false, true}, Caso{true, false}}) {
    SCOPED_TRACE(testing::Message() << c.alIniciar << c.alDetener);
    auto nginx = pruebas::ServidorNginxRTMP::iniciar();
    ASSERT_TRUE(nginx) << nginx.error();
    EntornoUI e([&](Perfil& p) {
      p.general.confirmarAlIniciar = c.alIniciar;
      p.general.confirmarAlDetener = c.alDetener;
      p.destinos = {destino("A", (*nginx)->puerto(), Orientacion::horizontal)};
    });
    e.mostrar();
    e.respuesta = 1;
    auto& boton = *de<PanelControles>(e).transmision();
    QTest::mouseClick(&boton, Qt::LeftButton);
    EXPECT_EQ(e.preguntas.size(), c.alIniciar ? 1u : 0u);
    ASSERT_TRUE(e.motor().transmitiendo());
    QTest::mouseClick(&boton, Qt::LeftButton);
    EXPECT_EQ(e.preguntas.size(), (c.alIniciar ? 1u : 0u) + (c.alDetener ? 1u : 0u));
    EXPECT_FALSE(e.motor().transmitiendo());
  }
}

// A start refused for want of an active destination shows the engine's warning in the header and opens
// settings; it asks nothing first, whatever the profile says (catches a question listing nobody).
TEST(PanelControles, InicioRechazadoAvisaYAbreAjustes) {
  struct Caso {
    bool confirmar;
    bool destinoApagado;
  };
  for (const Caso c : {Caso{false, false}, Caso{true, false}, Caso{true, true}}) {
    SCOPED_TRACE(testing::Message() << "confirmar " << c.confirmar << ", destino apagado " << c.destinoApagado);
    EntornoUI e([&](Perfil& p) {
      p.general.confirmarAlIniciar = c.confirmar;
      if (c.destinoApagado) p.destinos = {destino("Apagado", 1, Orientacion::horizontal, false)};
    });
    e.mostrar();
    e.respuesta = 1;
    QTest::mouseClick(de<PanelControles>(e).transmision(), Qt::LeftButton);
    EXPECT_TRUE(e.preguntas.empty());
    EXPECT_FALSE(e.motor().transmitiendo());
    auto& cabecera = de<Cabecera>(e);
    ASSERT_TRUE(EntornoUI::esperar([&] { return cabecera.aviso()->isVisible() && e.ventana().hojas().ajustes(); }));
    EXPECT_EQ(cabecera.textoAviso()->text(), "Agrega al menos una plataforma en Ajustes > Emisión");
    EXPECT_EQ(de<PanelControles>(e).transmision()->text(), "INICIAR TRANSMISIÓN");
  }
}

// The pause button says what it does in the language in force: pausing while recording, resuming while
// paused (catches a bare symbol without a tooltip).
TEST(PanelControles, PausaDiceLoQueHaceEnCadaIdioma) {
  EntornoUI e;
  e.mostrar();
  struct VolverAlEspanol {
    ~VolverAlEspanol() { Idioma::compartido().actual(IdiomaApp::espanol); }
  } volver;
  struct Caso {
    IdiomaApp idioma;
    bool pausada;
    const char* texto;
  };
  for (const Caso& c :
       {Caso{IdiomaApp::espanol, false, "Pausar grabación"}, Caso{IdiomaApp::espanol, true, "Reanudar grabación"},
        Caso{IdiomaApp::ingles, false, "Pause Recording"}, Caso{IdiomaApp::ingles, true, "Resume Recording"}}) {
    SCOPED_TRACE(c.texto);
    if (Idioma::compartido().actual() != c.idioma) {
      const QWidget* antes = e.ventana().contenido();
      Idioma::compartido().actual(c.idioma);
      ASSERT_TRUE(EntornoUI::esperar([&] { return e.ventana().contenido() != antes; }));
    }
    e.motor().establecerEstadoVivo({.grabando = true, .grabacionPausada = c.pausada});
    ASSERT_TRUE(EntornoUI::esperar([&] {
      auto& pausa = *de<PanelControles>(e).pausa();
      return pausa.isVisible() && pausa.activo() == c.pausada;
    }));
    EXPECT_EQ(de<PanelControles>(e).pausa()->toolTip(), c.texto);
  }
  e.motor().establecerEstadoVivo({});
}

// The whole road with the window on: streaming after a confirmation, the pills and their clocks, one
// destination green with its bitrate and one red with its reason, Ctrl+R and pause without a question, the
// menu acting at once; then quitting while live: "Cancelar" keeps everything, "Salir" leaves complete files.
TEST(ControlesEnVivo, TransmiteGrabaYSaleDejandoArchivosCompletos) {
  auto nginx = pruebas::ServidorNginxRTMP::iniciar();
  ASSERT_TRUE(nginx) << nginx.error();
  const pruebas::PuertoCerrado puertoCerrado;
  const std::uint16_t cerrado = puertoCerrado.puerto();
  fs::path carpeta;
  EntornoUI e([&](Perfil& p) {
    p.destinos = {destino("Local", (*nginx)->puerto(), Orientacion::horizontal),
                  destino("Cerrado", cerrado, Orientacion::horizontal),
                  destino("Apagado", cerrado, Orientacion::vertical, false)};
    p.salida.grabarAmbosLienzos = true;
  });
  e.motor().modificarPerfil([&](Perfil& p) { p.salida.carpetaGrabacion = (e.carpeta() / "grabaciones").string(); });
  e.mostrar();
  auto& motor = e.motor();
  auto& controles = de<PanelControles>(e);
  auto& cabecera = de<Cabecera>(e);
  auto& barra = de<BarraEstado>(e);
  auto& menus = e.ventana().menus();
  EXPECT_TRUE(barra.sinTransmitir()->isVisible());

  // "Cancelar" starts nothing.
  e.respuesta = 0;
  QTest::mouseClick(controles.transmision(), Qt::LeftButton);
  ASSERT_EQ(e.preguntas.size(), 1u);
  EXPECT_EQ(e.preguntas[0].texto, "Se transmitirá a: Local (horizontal), Cerrado (horizontal)");
  EXPECT_FALSE(motor.transmitiendo());
  e.respuesta = 1;
  QTest::mouseClick(controles.transmision(), Qt::LeftButton);
  ASSERT_TRUE(motor.transmitiendo()) << motor.aviso().value_or("");
  ASSERT_TRUE(EntornoUI::esperar([&] { return cabecera.enVivo()->isVisible(); }));
  EXPECT_EQ(controles.transmision()->text(), "DETENER TRANSMISIÓN");
  EXPECT_TRUE(controles.transmision()->activo());
  EXPECT_EQ(menus.transmision()->text(), "Detener transmisión");
  const QString primero = cabecera.enVivo()->texto();
  EXPECT_TRUE(primero.startsWith("EN VIVO 00:00:0")) << primero.toStdString();
  ASSERT_TRUE(EntornoUI::esperar([&] { return cabecera.enVivo()->texto() != primero; }, 5s));

  // The status bar: the live destination green with its bitrate, the closed one red with its reason.
  EXPECT_FALSE(barra.sinTransmitir()->isVisible());
  ASSERT_EQ(barra.grupos().size(), 1u);
  const auto& grupo = *barra.grupos()[0];
  ASSERT_EQ(grupo.entradas().size(), 2u);
  auto entrada = [&](const std::string& nombre) {
    for (const auto& [id, en] : grupo.entradas()) {
      if (en.nombre->text().toStdString() == nombre) return en;
    }
    ADD_FAILURE() << nombre;
    return grupo.entradas().begin()->second;
  };
  ASSERT_TRUE(EntornoUI::esperar([&] { return entrada("Local").valor->text().endsWith(" kbps"); }, 15s))
      << entrada("Local").valor->text().toStdString();
  ASSERT_TRUE(EntornoUI::esperar([&] { return entrada("Cerrado").color == Paleta::rojo(); }, 15s))
      << entrada("Cerrado").valor->text().toStdString();
  EXPECT_EQ(entrada("Local").color, Paleta::verde());
  EXPECT_EQ(entrada("Cerrado").fila->toolTip(), entrada("Cerrado").valor->text());
  EXPECT_FALSE(entrada("Cerrado").valor->text().isEmpty());

  // Catches a destination's count that leaves out what its canvas's streaming encoder dropped: each
  // destination on air shows those as lost, beside what its own client lost.
  const auto sesion = motor.sesiones().sesion(TablaSesiones::clave(true, Orientacion::horizontal));
  ASSERT_TRUE(sesion && sesion->video->origen());
  const auto descartados = sesion->video->estadisticas().fotogramasDescartados;
  for (int i = 0; i < 3; ++i) sesion->video->codificar(nullptr, *sesion->video->origen());  // not after the last
  auto perdidosCliente = [&](const std::string& nombre) -> std::int64_t {
    for (const auto& d : e.contexto().control->multitransmisiones().at(Orientacion::horizontal)->estadisticas()) {
      if (d.destino.nombre == nombre) return d.estadisticas.fotogramasPerdidos;
    }
    return -1;
  };
  ASSERT_TRUE(EntornoUI::esperar(
      [&] {
        return entrada("Local").perdidos->isVisible() &&
               entrada("Local").perdidos->text() ==
                   QString::fromStdString(fmt::format("· {} perdidos", perdidosCliente("Local") + descartados + 3));
      },
      5s))
      << entrada("Local").perdidos->text().toStdString();
  // Catches the encoder's drops given to a destination that never went on air.
  EXPECT_FALSE(entrada("Cerrado").perdidos->isVisible()) << entrada("Cerrado").perdidos->text().toStdString();

  EntornoUI::capturar(&e.ventana(), "ventana-en-vivo");

  // Ctrl+R and the pause never ask.
  const auto preguntas = e.preguntas.size();
  QTest::keyClick(&e.ventana(), Qt::Key_R, Qt::ControlModifier);
  ASSERT_TRUE(motor.grabando()) << motor.aviso().value_or("");
  ASSERT_TRUE(EntornoUI::esperar([&] { return cabecera.grabacion()->isVisible() && controles.pausa()->isVisible(); }));
  EXPECT_EQ(controles.pausa()->text(), "❚❚");
  QTest::mouseClick(controles.pausa(), Qt::LeftButton);
  ASSERT_TRUE(EntornoUI::esperar([&] { return cabecera.grabacion()->texto().startsWith("PAUSA "); }));
  EXPECT_EQ(controles.pausa()->text(), "▶");
  EXPECT_TRUE(controles.pausa()->activo());
  QTest::mouseClick(controles.pausa(), Qt::LeftButton);
  ASSERT_TRUE(EntornoUI::esperar([&] { return cabecera.grabacion()->texto().startsWith("REC "); }));
  EXPECT_EQ(e.preguntas.size(), preguntas);
  // The menu stops and starts streaming at once, whatever the profile's options.
  menus.transmision()->trigger();
  EXPECT_FALSE(motor.transmitiendo());
  menus.transmision()->trigger();
  EXPECT_TRUE(motor.transmitiendo());
  EXPECT_EQ(e.preguntas.size(), preguntas);

  // Quitting while live: "Cancelar" keeps the window, the stream and the recording.
  // Files open with the first pictures; a second and a half of them goes in.
  ASSERT_TRUE(EntornoUI::esperar([&] { return e.contexto().control->archivosGrabados().size() == 2; }, 15s));
  const auto archivos = e.contexto().control->archivosGrabados();
  EntornoUI::esperar([] { return false; }, 1500ms);
  e.respuesta = 0;
  EXPECT_FALSE(e.ventana().close());
  ASSERT_EQ(e.preguntas.size(), preguntas + 1);
  EXPECT_EQ(e.preguntas.back().titulo, "Estás transmitiendo en vivo");
  EXPECT_TRUE(e.ventana().isVisible());
  EXPECT_TRUE(motor.transmitiendo());
  EXPECT_TRUE(motor.grabando());
  // "Salir" closes, and the quit leaves both files finished and playable.
  e.respuesta = 1;
  EXPECT_TRUE(e.ventana().close());
  e.app().terminar();
  EXPECT_FALSE(motor.transmitiendo());
  EXPECT_FALSE(motor.grabando());
  const std::pair<int, int> tamanos[] = {{320, 180}, {180, 320}};
  for (std::size_t i = 0; i < archivos.size(); ++i) {
    SCOPED_TRACE(archivos[i].string());
    EXPECT_EQ(pruebas::probar({"-show_entries", "stream=codec_name,width,height", "-of", "csv=p=0"},
                              archivos[i].string()),
              fmt::format("h264,{},{}\naac\n", tamanos[i].first, tamanos[i].second));
    const double duracion =
        std::stod(pruebas::probar({"-show_entries", "format=duration", "-of", "csv=p=0"}, archivos[i].string()));
    EXPECT_GT(duracion, 1.0);
  }
}

// Which question quitting asks, from the engine's state; none with nothing live or with no engine.
TEST(AplicacionTravia, PreguntaAlSalirSegunElEstado) {
  struct Caso {
    bool transmitiendo, grabando, pausada;
    const char* titulo;
  };
  const Caso casos[] = {
      {false, false, false, nullptr},
      {true, false, false, "Estás transmitiendo en vivo"},
      {true, true, false, "Estás transmitiendo en vivo"},
      {false, true, false, "Estás grabando"},
      {false, true, true, "Estás grabando"},
  };
  EXPECT_EQ(preguntaAlSalir(nullptr), std::nullopt);
  EntornoUI e;
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << c.transmitiendo << c.grabando << c.pausada);
    e.motor().establecerEstadoVivo(
        {.transmitiendo = c.transmitiendo, .grabando = c.grabando, .grabacionPausada = c.pausada});
    const auto p = preguntaAlSalir(&e.motor());
    ASSERT_EQ(p.has_value(), c.titulo != nullptr);
    if (!p) continue;
    EXPECT_EQ(p->titulo, c.titulo);
    EXPECT_EQ(p->texto, "Si sales, se detiene la transmisión y la grabación. ¿Salir de todos modos?");
    EXPECT_EQ(p->botones, QStringList({"Cancelar", "Salir"}));
  }
  e.motor().establecerEstadoVivo({});
}

// Catches a quit request that a modal dialog's own loop swallows: the quit question, a file chooser or a
// message box stayed open, the window with it, and the program never ended in order while recording.
TEST(AplicacionTravia, SalirSinPreguntarCierraLosDialogosModalesYLaVentana) {
  struct Caso {
    const char* nombre;
    std::function<void(EntornoUI&)> abrir;  // returns once the dialog has closed
  };
  const Caso casos[] = {
      {"la pregunta al salir", [](EntornoUI& e) { e.ventana().close(); }},
      {"un selector de archivos",
       [](EntornoUI& e) { Costuras::predeterminadas().elegirArchivos(&e.ventana(), PeticionArchivos{}); }},
      {"un mensaje", [](EntornoUI& e) { Costuras::predeterminadas().acercaDe(&e.ventana()); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EntornoUI e;
    e.app().costuras().preguntar = Costuras::predeterminadas().preguntar;
    e.mostrar();
    e.motor().establecerEstadoVivo({.grabando = true});
    bool abierto = false, cerrado = false, vencido = false;
    // Asks for the quit once the dialog is open, as the session's request would reach the main queue.
    QTimer vigia;
    vigia.callOnTimeout([&] {
      if (!QApplication::activeModalWidget()) return;
      vigia.stop();
      abierto = true;
      e.app().salirSinPreguntar();
    });
    vigia.start(10);
    // Bounds the test: a dialog still open by then is closed here, and the fault shows.
    QTimer::singleShot(10s, [&] {
      if (auto* modal = QApplication::activeModalWidget()) {
        vencido = true;
        modal->close();
      }
    });
    QTimer::singleShot(0, [&] {
      c.abrir(e);
      cerrado = true;
    });
    ASSERT_TRUE(EntornoUI::esperar([&] { return cerrado; }, 20s));
    EXPECT_TRUE(abierto);
    EXPECT_FALSE(vencido) << "the dialog stayed open";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(e.ventana().isVisible());
    e.motor().establecerEstadoVivo({});
  }
}

}  // namespace
}  // namespace travia

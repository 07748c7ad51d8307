// The window in another language: rebuilt after the change without a crash, the product title unchanged;
// numbers written without the process locale; and, run with TRAVIA_FALTANTES=1, no text of any window
// missing from the English table.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include "audio/MezcladorAudio.h"
#include "engine/MotorTravia.h"
#include "engine/sessions/ControlVivo.h"
#include "foundation/Idioma.h"
#include "platform/env/Entorno.h"
#include "sources/FuenteCapturaBase.h"
#include "testing/LocaleComa.h"
#include "testing/rtmp/ServiciosRTMP.h"
#include "testing/ui/EntornoUI.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/BotonDJ.h"
#include "ui/kit/Pildora.h"
#include "ui/main/docks/PanelControles.h"
#include "ui/main/shell/AplicacionTravia.h"
#include "ui/main/shell/BarraEstado.h"
#include "ui/main/shell/Cabecera.h"
#include "ui/main/shell/EstadoDestinos.h"
#include "ui/main/shell/Hojas.h"
#include "ui/main/shell/Menus.h"
#include "ui/main/shell/VentanaPrincipal.h"
#include "ui/settings/AjustesEmision.h"
#include "ui/settings/VentanaAjustes.h"
#include "ui/settings/VentanaPropiedades.h"

namespace travia {
namespace {

using pruebas::EntornoUI;
using namespace std::chrono_literals;

// Puts the interface in a language for the life of the object.
struct EnIdioma {
  explicit EnIdioma(IdiomaApp idioma) { Idioma::compartido().actual(idioma); }
  ~EnIdioma() { Idioma::compartido().actual(IdiomaApp::espanol); }
};

// Qt's own text for a standard button, as a dialog of Qt's would show it now.
QString botonEstandar(QDialogButtonBox::StandardButton boton) {
  QDialogButtonBox caja(boton);
  return caja.button(boton)->text().remove(QLatin1Char('&'));
}

TEST(IdiomaVentana, ElCambioReconstruyeElContenidoYLosMenus) {
  EntornoUI e;
  e.mostrar();
  auto& v = e.ventana();
  e.motor().establecerMostrarAjustes(true);
  ASSERT_TRUE(EntornoUI::esperar([&] { return v.hojas().ajustes() != nullptr; }));
  auto* cerrar = v.hojas().ajustes()->findChild<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(cerrar, nullptr);
  EXPECT_EQ(cerrar->text(), "Cerrar");
  EXPECT_EQ(botonEstandar(QDialogButtonBox::Cancel), "Cancelar");
  const QWidget* antes = v.contenido();
  {
    EnIdioma ingles(IdiomaApp::ingles);
    ASSERT_TRUE(EntornoUI::esperar([&] { return v.contenido() != antes; }));
    EXPECT_EQ(v.menus().menuTransmision()->title(), "Streaming");
    EXPECT_EQ(v.menus().transmision()->text(), "Start Streaming");
    EXPECT_EQ(v.contenido()->findChild<PanelControles*>()->transmision()->text(), "START STREAMING");
    EXPECT_EQ(v.windowTitle(), "Quelmara Travia");
    EXPECT_TRUE(e.ventana().hojas().ajustes() != nullptr);
    EXPECT_EQ(cerrar->text(), "Close");
    EXPECT_EQ(botonEstandar(QDialogButtonBox::Cancel), "Cancel");
    // The rebuilt content follows the engine like the first one did.
    e.motor().establecerEstadoVivo({.grabando = true});
    auto* cabecera = v.contenido()->findChild<Cabecera*>();
    ASSERT_TRUE(EntornoUI::esperar([&] { return cabecera->grabacion()->isVisible(); }));
    EXPECT_EQ(cabecera->grabacion()->texto(), "REC 00:00:00");
    e.motor().establecerEstadoVivo({});
  }
  ASSERT_TRUE(EntornoUI::esperar([&] { return v.menus().menuTransmision()->title() == "Transmisión"; }));
  EXPECT_EQ(cerrar->text(), "Cerrar");
  EXPECT_EQ(botonEstandar(QDialogButtonBox::Cancel), "Cancelar");
}

// Catches warnings on screen left in the language they first appeared in: the corrections found while the
// documents load come in the profile's language (they are found before it applies), and a recording that
// cannot be written, a refused nesting and a global channel's loss (named as its strip names it), shown at a
// change of language, are written again in the new one.
TEST(IdiomaVentana, LosAvisosEnPantallaSiguenAlIdioma) {
  struct Caso {
    const char* nombre;
    IdiomaApp idiomaPerfil;
    std::function<void(EntornoUI&)> provocar;  // none: the start itself warns
    std::string espanol, ingles;               // how the warning begins
  };
  const Caso casos[] = {
      {"correcciones al cargar",
       IdiomaApp::ingles,
       {},
       "Se corrigieron en «perfil.json» valores que Ajustes > Video no ofrece: ",
       "Corrected values in “perfil.json” that Settings > Video does not offer: "},
      {"una grabación que no se puede escribir", IdiomaApp::espanol,
       [](EntornoUI& e) {
         std::ofstream(e.carpeta() / "archivo") << "x";
         e.motor().modificarPerfil([&](Perfil& p) {
           p.salida.carpetaGrabacion = (e.carpeta() / "archivo" / "grabaciones").string();  // cannot exist
           p.salida.grabarAmbosLienzos = false;
         });
         e.contexto().control->iniciarGrabacion();
       },
       "No se pudo crear la grabación «", "Could not create the recording “"},
      {"un canal global que pierde sonido", IdiomaApp::espanol,
       [](EntornoUI& e) {
         // A global channel whose sound keeps arriving after the mixer has played its time.
         auto canal = e.motor().mezclador().agregarCanal("microfono de prueba", "Micrófono/Auxiliar", true);
         auto* tarde = new QTimer(&e.ventana());
         QObject::connect(tarde, &QTimer::timeout, [canal] {
           BloqueAudio b;
           b.tiempo = 0;
           b.l.assign(960, 0.1F);
           b.r.assign(960, 0.1F);
           canal->recibir(b);
         });
         tarde->start(20);
       },
       "Canal «Micrófono/Auxiliar»: se está perdiendo sonido", "Channel “Mic/Aux”: sound is being lost"},
      {"una escena dentro de sí misma", IdiomaApp::espanol,
       [](EntornoUI& e) {
         e.motor().modificarColeccion(
             [](Coleccion& c) { c.escenas[0].elementos.push_back({.fuente = c.escenas[0].id}); });
       },
       "La escena «", "The scene “"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EnIdioma espanol(IdiomaApp::espanol);
    EntornoUI e([&](Perfil& p) {
      p.general.idioma = c.idiomaPerfil;
      p.video.horizontal.fps = 100000;  // corrected to what the settings offer, with a warning
    });
    e.mostrar();
    if (c.provocar) {
      e.motor().descartarAviso();
      c.provocar(e);
    }
    const bool ingles = c.idiomaPerfil == IdiomaApp::ingles;
    auto empieza = [&](const std::string& inicio) {
      return EntornoUI::esperar([&] { return e.motor().aviso().value_or("").starts_with(inicio); }, 30s);
    };
    if (!empieza(ingles ? c.ingles : c.espanol)) {
      ADD_FAILURE() << "shown: " << e.motor().aviso().value_or("(ninguno)");
      continue;
    }
    Idioma::compartido().actual(ingles ? IdiomaApp::espanol : IdiomaApp::ingles);
    EXPECT_TRUE(empieza(ingles ? c.espanol : c.ingles)) << e.motor().aviso().value_or("(ninguno)");
    if (c.provocar) e.contexto().control->detenerTodo();
  }
}

// Catches a source's own warning in its properties window left in the language the source wrote it in,
// while the rebuilt window around it follows the new one. The image source stands for every source: they
// all keep their warning the same way.
TEST(IdiomaVentana, ElAvisoDeUnaFuenteEnSusPropiedadesSigueAlIdioma) {
  EnIdioma espanol(IdiomaApp::espanol);
  Coleccion c = Coleccion::inicial();
  DefinicionFuente f{.tipo = "imagen",
                     .nombre = "Logo",
                     .ajustes = {{"archivo", ValorAjuste::texto("/no/existe/logo de prueba.png")}}};
  const Uuid id = f.id;
  c.escenas[0].elementos.push_back({.fuente = f.id});
  c.fuentes.push_back(std::move(f));
  EntornoUI e({}, c);
  VentanaPropiedades v(e.contexto(), id, &e.ventana());
  v.show();
  auto muestra = [&](const std::string& texto) {
    return EntornoUI::esperar([&] { return v.aviso() && v.aviso()->isVisible() && v.aviso()->text() == aQ(texto); });
  };
  const std::string enEspanol = T("No se encontró la imagen «{0}».", "logo de prueba.png");
  ASSERT_TRUE(muestra(enEspanol)) << (v.aviso() ? v.aviso()->text().toStdString() : "(sin aviso)");
  Idioma::compartido().actual(IdiomaApp::ingles);
  const std::string enIngles = T("No se encontró la imagen «{0}».", "logo de prueba.png");
  ASSERT_NE(enIngles, enEspanol) << "the English table has this warning";
  EXPECT_TRUE(muestra(enIngles)) << (v.aviso() ? v.aviso()->text().toStdString() : "(sin aviso)");
  // The source is asked, not a copy of the window's: it words it anew too.
  auto* fuente = dynamic_cast<FuenteCapturaBase*>(e.motor().fuenteViva(id).get());
  ASSERT_NE(fuente, nullptr);
  EXPECT_EQ(fuente->aviso(), enIngles);
}

// Catches a failing destination's reason left in the language it failed in while the rest of the rebuilt
// status bar follows the new one. A destination on air beside it keeps the show, and its status bar, on.
TEST(IdiomaVentana, ElMotivoDeUnDestinoFallidoSigueAlIdioma) {
  auto nginx = pruebas::ServidorNginxRTMP::iniciar();
  ASSERT_TRUE(nginx) << nginx.error();
  EntornoUI e([&](Perfil& p) {
    DestinoEmision d{.servicioID = "personalizado", .nombre = "Mala", .servidor = "rtmp//127.0.0.1/live"};
    EXPECT_TRUE(d.asignarClave("clave").has_value());
    DestinoEmision local{.servicioID = "personalizado",
                         .nombre = "Local",
                         .servidor = fmt::format("rtmp://127.0.0.1:{}/live", (*nginx)->puerto())};
    EXPECT_TRUE(local.asignarClave("local").has_value());
    p.destinos = {d, local};
    p.salida.grabarAlTransmitir = false;
  });
  e.mostrar();
  e.contexto().control->iniciarTransmision();
  ASSERT_TRUE(e.motor().transmitiendo()) << e.motor().aviso().value_or("");
  auto valor = [&]() -> QString {
    auto* barra = e.ventana().contenido()->findChild<BarraEstado*>();
    if (!barra || barra->grupos().size() != 1) return {};
    for (const auto& [id, entrada] : barra->grupos()[0]->entradas()) {
      if (entrada.nombre->text() == "Mala") return entrada.valor->text();
    }
    return {};
  };
  ASSERT_TRUE(EntornoUI::esperar([&] { return valor().startsWith("La dirección del servidor no es válida"); }))
      << valor().toStdString();
  {
    EnIdioma ingles(IdiomaApp::ingles);
    EXPECT_TRUE(EntornoUI::esperar([&] { return valor().startsWith("The server address is not valid"); }))
        << valor().toStdString();
  }
  EXPECT_TRUE(EntornoUI::esperar([&] { return valor().startsWith("La dirección del servidor no es válida"); }))
      << valor().toStdString();
  e.contexto().control->detenerTransmision();
}

TEST(BarraEstado, NumerosConPuntoConCualquierLocale) {
  std::string motivo;
  if (!pruebas::activarLocaleConComa(motivo)) GTEST_SKIP() << motivo;
  EXPECT_EQ(BarraEstado::textoCPU(12.5), "CPU 12.5 %");
  EXPECT_EQ(BarraEstado::textoCPU(0), "CPU 0.0 %");
  EstadisticasRenderLienzo e{.fpsObjetivo = 30, .fpsReales = 29.6, .tiempoRenderPromedioMs = 3.26, .cuadrosSaltados = 2};
  EXPECT_EQ(BarraEstado::textoEstadisticas(e), "30/30 fps · 3.3 ms · 2 saltados");
  // Before the first sample: 0, the target of 30 and nothing skipped.
  EXPECT_EQ(BarraEstado::textoEstadisticas({}), "0/30 fps · 0.0 ms · 0 saltados");
  pruebas::restaurarLocaleNumerico();
}

// Every window in English: any text without an entry in the table is written to standard error.
// Runs through its own ctest entry, which sets TRAVIA_FALTANTES=1.
TEST(IdiomaVentana, CadaTextoDeLasVentanasTieneSuTraduccion) {
  if (!Idioma::compartido().avisarFaltantes()) GTEST_SKIP() << "se ejecuta con TRAVIA_FALTANTES=1 en su propia entrada";
  testing::internal::CaptureStderr();
  {
    EnIdioma ingles(IdiomaApp::ingles);
    // The engine applies the profile's language when it starts.
    // Destination cards with a note, warnings for their canvas and a free server field.
    EntornoUI e([](Perfil& p) {
      p.general.idioma = IdiomaApp::ingles;
      p.destinos = {{.servicioID = "kick", .nombre = "Kick"},
                    {.servicioID = "facebook", .nombre = "Facebook", .lienzo = Orientacion::vertical},
                    {.servicioID = "personalizado", .nombre = "Propio"}};
    });
    ASSERT_TRUE(Idioma::compartido().esIngles());
    e.mostrar();
    auto& motor = e.motor();
    Coleccion c = motor.coleccion();
    DefinicionFuente fuente{.tipo = "fuente_color", .nombre = "Color"};
    c.fuentes.push_back(fuente);
    motor.establecerColeccion(c);
    motor.establecerEstadoVivo({.transmitiendo = true, .grabando = true, .grabacionPausada = true});
    motor.avisar("aviso");
    motor.establecerMostrarAjustes(true);
    motor.establecerPropiedadesDe(fuente.id);
    motor.establecerFiltrosDe(fuente.id);
    auto& hojas = e.ventana().hojas();
    ASSERT_TRUE(EntornoUI::esperar([&] { return hojas.ajustes() && hojas.propiedades() && hojas.filtros(); }));
    e.ventana().contenido()->findChild<BarraEstado*>()->muestrear();
    // Every tab of the settings window, each built in English.
    auto* ajustes = hojas.ajustes()->findChild<VentanaAjustes*>();
    ASSERT_NE(ajustes, nullptr);
    for (int i = 0; i < VentanaAjustes::numeroPestanas; ++i) ajustes->elegir(i);
    ajustes->elegir(0);
    // A new custom destination is named in the interface's language.
    auto* emision = qobject_cast<AjustesEmision*>(ajustes->contenido());
    ASSERT_NE(emision, nullptr);
    ASSERT_EQ(emision->tarjetas().size(), 3u);
    emision->agregar()->menu()->actions().back()->trigger();
    EntornoUI::procesar();
    EXPECT_EQ(motor.perfil().destinos.back().nombre, "Custom");
    EntornoUI::capturar(hojas.ajustes(), "hoja-ajustes-ingles");
    motor.establecerEstadoVivo({.grabando = true});
    EntornoUI::procesar();
    (void)preguntaAlSalir(&motor);
    (void)PanelControles::confirmacion(true, motor.perfil());
    (void)PanelControles::confirmacion(false, motor.perfil());
    (void)textoAcercaDe();
    // Quitting while recording says why it waits.
    motor.establecerEstadoVivo({.grabando = true});
    e.app().terminar();
  }
  const std::string faltantes = testing::internal::GetCapturedStderr();
  EXPECT_EQ(faltantes.find("[Idioma]"), std::string::npos) << faltantes;
}

}  // namespace
}  // namespace travia

// The window in another language: rebuilt after the change without a crash, the product title unchanged;
// numbers written without the process locale; and, run with TRAVIA_FALTANTES=1, no text of any window
// missing from the English table.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "engine/MotorTravia.h"
#include "foundation/Idioma.h"
#include "platform/env/Entorno.h"
#include "testing/LocaleComa.h"
#include "testing/ui/EntornoUI.h"
#include "ui/kit/BotonDJ.h"
#include "ui/kit/Pildora.h"
#include "ui/main/docks/PanelControles.h"
#include "ui/main/shell/AplicacionTravia.h"
#include "ui/main/shell/BarraEstado.h"
#include "ui/main/shell/Cabecera.h"
#include "ui/main/shell/Hojas.h"
#include "ui/main/shell/Menus.h"
#include "ui/main/shell/VentanaPrincipal.h"
#include "ui/settings/AjustesEmision.h"
#include "ui/settings/VentanaAjustes.h"

namespace travia {
namespace {

using pruebas::EntornoUI;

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

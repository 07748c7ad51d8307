#include "ui/main/shell/Cabecera.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <limits>

#include "engine/MotorTravia.h"
#include "engine/sessions/ControlVivo.h"
#include "foundation/Idioma.h"
#include "testing/ui/EntornoUI.h"
#include "ui/base/ContextoVentana.h"
#include "ui/kit/Pildora.h"
#include "ui/kit/RotuloLineas.h"
#include "ui/main/shell/Hojas.h"
#include "ui/main/shell/VentanaPrincipal.h"

namespace travia {
namespace {

using pruebas::EntornoUI;

TEST(Cabecera, RelojLargo) {
  struct Caso {
    double segundos;
    const char* texto;
  };
  const Caso casos[] = {
      {3725, "01:02:05"},
      {3725.9, "01:02:05"},  // truncated, not rounded
      {-3, "00:00:00"},
      {360000, "100:00:00"},  // hours are not wrapped at a day
      {59.999, "00:00:59"},
      {std::nan(""), "00:00:00"},
      {-std::numeric_limits<double>::infinity(), "00:00:00"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.segundos);
    EXPECT_EQ(relojLargo(c.segundos), c.texto);
  }
  // Beyond any date difference, still a clock and no undefined cast.
  EXPECT_FALSE(relojLargo(1e300).empty());
}

Cabecera& cabeceraDe(VentanaPrincipal& v) { return *v.contenido()->findChild<Cabecera*>(); }

// The pills show and count from the engine's start times, "PAUSA" while paused; a warning shows as the
// engine wrote it until dismissed; the toggles follow the profile.
TEST(Cabecera, PildorasAvisoEInterruptoresSiguenAlMotor) {
  EntornoUI e;
  e.mostrar();
  auto& motor = e.motor();
  auto& c = cabeceraDe(e.ventana());
  EXPECT_FALSE(c.enVivo()->isVisible());
  EXPECT_FALSE(c.grabacion()->isVisible());
  EXPECT_FALSE(c.aviso()->isVisible());

  const auto ahora = std::chrono::system_clock::now();
  EstadoVivo vivo{.transmitiendo = true, .grabando = true, .grabacionPausada = true,
                  .inicioTransmision = ahora - std::chrono::seconds(3725), .inicioGrabacion = std::nullopt};
  motor.establecerEstadoVivo(vivo);
  ASSERT_TRUE(EntornoUI::esperar([&] { return c.enVivo()->isVisible() && c.grabacion()->isVisible(); }));
  EXPECT_EQ(c.enVivo()->texto(), "EN VIVO 01:02:05");
  // No start time counts as now.
  EXPECT_EQ(c.grabacion()->texto(), "PAUSA 00:00:00");
  EXPECT_LT(c.enVivo()->x(), c.grabacion()->x());
  vivo.grabacionPausada = false;
  motor.establecerEstadoVivo(vivo);
  ASSERT_TRUE(EntornoUI::esperar([&] { return c.grabacion()->texto() == "REC 00:00:00"; }));

  motor.avisar("Aviso «de prueba»");
  ASSERT_TRUE(EntornoUI::esperar([&] { return c.aviso()->isVisible(); }));
  EXPECT_EQ(c.textoAviso()->text(), "Aviso «de prueba»");
  QTest::mouseClick(c.descartarAviso(), Qt::LeftButton);
  EXPECT_EQ(motor.aviso(), std::nullopt);
  ASSERT_TRUE(EntornoUI::esperar([&] { return !c.aviso()->isVisible(); }));

  // The studio toggle asks the engine once and then shows the profile.
  EXPECT_FALSE(c.modoEstudio()->isChecked());
  QTest::mouseClick(c.modoEstudio(), Qt::LeftButton);
  EXPECT_TRUE(motor.perfil().general.modoEstudio);
  EXPECT_TRUE(c.modoEstudio()->isChecked());
  QTest::mouseClick(c.modoEstudio(), Qt::LeftButton);
  EXPECT_FALSE(motor.perfil().general.modoEstudio);
  EXPECT_FALSE(c.modoEstudio()->isChecked());
  // The vertical toggle writes the profile; a profile change moves the toggle.
  ASSERT_TRUE(c.vertical()->isChecked());
  QTest::mouseClick(c.vertical(), Qt::LeftButton);
  EXPECT_FALSE(motor.perfil().general.mostrarVertical);
  motor.modificarPerfil([](Perfil& p) { p.general.mostrarVertical = true; });
  ASSERT_TRUE(EntornoUI::esperar([&] { return c.vertical()->isChecked(); }));

  QTest::mouseClick(c.ajustes(), Qt::LeftButton);
  EXPECT_TRUE(motor.mostrarAjustes());
  ASSERT_TRUE(EntornoUI::esperar([&] { return e.ventana().hojas().ajustes() != nullptr; }));
  motor.establecerEstadoVivo({});
}

// A warning longer than the header's two lines is cut with an ellipsis and reads whole in its tooltip; one
// that fits shows whole, without a tooltip; the engine's warning on screen follows a change of language
// (catches a warning cut mid-sentence with no way to read the rest, and one left in Spanish after a switch).
TEST(Cabecera, AvisoSeLeeEnteroYSigueAlIdioma) {
  EntornoUI e;
  e.mostrar();
  auto& motor = e.motor();
  auto* texto = cabeceraDe(e.ventana()).textoAviso();
  const QString largo = QStringLiteral(
      "Canal «Micrófono/Auxiliar»: se está perdiendo sonido; llega tarde al mezclador.\n"
      "Canal «Audio del escritorio»: se está perdiendo sonido; llega tarde al mezclador.");
  motor.avisar(largo.toStdString());
  ASSERT_TRUE(EntornoUI::esperar([&] { return texto->isVisible() && texto->text() == largo; }));
  EntornoUI::procesar();
  EXPECT_TRUE(texto->cortado());
  const QStringList lineas = texto->lineasMostradas();
  ASSERT_EQ(lineas.size(), 2);
  EXPECT_TRUE(lineas[1].endsWith(QChar(0x2026))) << lineas[1].toStdString();
  for (const QString& linea : lineas) {
    EXPECT_LE(QFontMetrics(texto->font()).horizontalAdvance(linea), texto->contentsRect().width());
  }
  EXPECT_EQ(texto->toolTip(), largo);

  motor.avisar("Aviso corto");
  ASSERT_TRUE(EntornoUI::esperar([&] { return texto->text() == "Aviso corto"; }));
  EXPECT_FALSE(texto->cortado());
  EXPECT_EQ(texto->lineasMostradas(), QStringList{"Aviso corto"});
  EXPECT_TRUE(texto->toolTip().isEmpty());

  // The engine's own warning, from a start without destinations, then the same in English and back.
  struct VolverAlEspanol {
    ~VolverAlEspanol() { Idioma::compartido().actual(IdiomaApp::espanol); }
  } volver;
  motor.descartarAviso();
  e.contexto().control->iniciarTransmision();
  const QString espanol = QStringLiteral("Agrega al menos una plataforma en Ajustes > Emisión");
  ASSERT_TRUE(EntornoUI::esperar([&] { return texto->text() == espanol; }));
  struct Caso {
    IdiomaApp idioma;
    const char* texto;
  };
  for (const Caso& c : {Caso{IdiomaApp::ingles, "Add at least one platform in Settings > Stream"},
                        Caso{IdiomaApp::espanol, "Agrega al menos una plataforma en Ajustes > Emisión"}}) {
    SCOPED_TRACE(c.texto);
    const QWidget* antes = e.ventana().contenido();
    Idioma::compartido().actual(c.idioma);
    ASSERT_TRUE(EntornoUI::esperar([&] { return e.ventana().contenido() != antes; }));
    EXPECT_TRUE(EntornoUI::esperar([&] { return cabeceraDe(e.ventana()).textoAviso()->text() == c.texto; }))
        << cabeceraDe(e.ventana()).textoAviso()->text().toStdString();
    EXPECT_EQ(motor.aviso(), c.texto);
  }
}

}  // namespace
}  // namespace travia

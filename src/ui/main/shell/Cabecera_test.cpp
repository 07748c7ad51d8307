#include "ui/main/shell/Cabecera.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/MotorTravia.h"
#include "engine/sessions/ControlVivo.h"
#include "foundation/Idioma.h"
#include "testing/net/ServidorDeUnSaludo.h"
#include "testing/ui/EntornoUI.h"
#include "ui/base/ContextoVentana.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/Pildora.h"
#include "ui/kit/RotuloLineas.h"
#include "ui/main/shell/Hojas.h"
#include "ui/main/shell/VentanaPrincipal.h"
#include "ui/settings/AjustesEmision.h"
#include "ui/settings/VentanaAjustes.h"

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

// A warning longer than the header's lines is cut with an ellipsis and reads whole in its tooltip; one
// that fits shows whole, without a tooltip; the engine's warning on screen follows a change of language
// (catches a warning cut mid-sentence with no way to read the rest, and one left in Spanish after a switch).
TEST(Cabecera, AvisoSeLeeEnteroYSigueAlIdioma) {
  EntornoUI e;
  e.mostrar();
  auto& motor = e.motor();
  auto* texto = cabeceraDe(e.ventana()).textoAviso();
  const QString largo = QStringLiteral(
      "Canal «Micrófono/Auxiliar»: se está perdiendo sonido; llega tarde al mezclador.\n"
      "Canal «Audio del escritorio»: se está perdiendo sonido; llega tarde al mezclador.\n"
      "Canal «Música de la sala de control»: se está perdiendo sonido; llega tarde al mezclador.");
  motor.avisar(largo.toStdString());
  ASSERT_TRUE(EntornoUI::esperar([&] { return texto->isVisible() && texto->text() == largo; }));
  EntornoUI::procesar();
  EXPECT_TRUE(texto->cortado());
  const QStringList lineas = texto->lineasMostradas();
  ASSERT_EQ(lineas.size(), 4);
  EXPECT_TRUE(std::ranges::any_of(lineas, [](const QString& l) { return l.contains(QChar(0x2026)); }))
      << lineas.join('|').toStdString();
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

// Catches standing warnings run together with no separator, a refused destination's cause cut off at the
// window's own width, a second refused destination not shown at all, and the reason a server gave by closing
// left in Spanish inside the English sentence: at 1600 px each part starts a line of its own and keeps its
// cause in view, in either language, and the tooltip holds the whole text.
TEST(Cabecera, CadaAvisoVigenteSeLeeEnSuLineaConSuCausa) {
  pruebas::ServidorDeUnSaludo web("HTTP/1.1 400 Bad Request\r\n\r\n");
  pruebas::ServidorDeUnSaludo cierra("");
  EntornoUI e([&](Perfil& p) {
    p.destinos.clear();
    for (const auto& [nombre, puerto] : {std::pair{"Web", web.puerto()}, std::pair{"Cierra", cierra.puerto()}}) {
      DestinoEmision d{.servicioID = "personalizado",
                       .nombre = nombre,
                       .servidor = fmt::format("rtmps://127.0.0.1:{}/live", puerto)};
      EXPECT_TRUE(d.asignarClave("clave").has_value());
      p.destinos.push_back(d);
    }
    p.salida.grabarAlTransmitir = false;
  });
  e.mostrar();
  ASSERT_EQ(e.ventana().width(), 1600);
  auto& motor = e.motor();
  motor.avisarMientras("disco", [] {
    return std::string(
        "La grabación «/home/operador/Vídeos/Quelmara Travia 2026-12-18 09-12-44.mp4» se cortó a los 0:42: el disco "
        "está lleno");
  });
  e.contexto().control->iniciarTransmision();
  ASSERT_TRUE(EntornoUI::esperar(
      [&] { return !motor.transmitiendo() && motor.aviso().value_or("").find("\nCierra: ") != std::string::npos; },
      std::chrono::seconds(30)))
      << motor.aviso().value_or("");

  struct VolverAlEspanol {
    ~VolverAlEspanol() { Idioma::compartido().actual(IdiomaApp::espanol); }
  } volver;
  struct Caso {
    IdiomaApp idioma;
    std::vector<QString> causas;  // one for each part, in order
  };
  const Caso casos[] = {
      {IdiomaApp::espanol,
       {"el disco está lleno", "todos los destinos fallaron", "el servidor no usa TLS en ese puerto",
        "el servidor cerró la conexión durante el saludo"}},
      {IdiomaApp::ingles,
       {"el disco está lleno", "every destination failed", "the server does not use TLS on that port",
        "the server closed the connection during the handshake"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(static_cast<int>(c.idioma));
    if (Idioma::compartido().actual() != c.idioma) {
      const QWidget* antes = e.ventana().contenido();
      Idioma::compartido().actual(c.idioma);
      ASSERT_TRUE(EntornoUI::esperar([&] { return e.ventana().contenido() != antes; }));
    }
    auto* texto = cabeceraDe(e.ventana()).textoAviso();
    ASSERT_TRUE(EntornoUI::esperar([&] { return texto->isVisible() && texto->text() == aQ(*motor.aviso()); }));
    EntornoUI::procesar();
    EntornoUI::capturar(&e.ventana(), fmt::format("cabecera-avisos-vigentes-{}", static_cast<int>(c.idioma)));
    const QStringList partes = texto->text().split(QLatin1Char('\n'));
    const QStringList lineas = texto->lineasMostradas();
    ASSERT_EQ(partes.size(), static_cast<qsizetype>(c.causas.size())) << texto->text().toStdString();
    ASSERT_EQ(lineas.size(), partes.size()) << lineas.join('|').toStdString();
    for (qsizetype i = 0; i < partes.size(); ++i) {
      SCOPED_TRACE(lineas[i].toStdString());
      EXPECT_TRUE(lineas[i].startsWith(partes[i].left(5)));
      EXPECT_TRUE(lineas[i].contains(c.causas[static_cast<std::size_t>(i)]));
      EXPECT_LE(QFontMetrics(texto->font()).horizontalAdvance(lineas[i]), texto->contentsRect().width());
    }
    EXPECT_TRUE(texto->cortado());
    EXPECT_EQ(texto->toolTip(), texto->text());
  }
}

// Catches the missing-key warning hiding a channel's standing loss and staying after the key is typed: it shows
// beside the loss, and typing the key in Ajustes > Emisión takes it away, the loss still shown.
TEST(Cabecera, LaFaltaDeClaveSeVaAlEscribirlaSinOcultarLoVigente) {
  EntornoUI e([](Perfil& p) {
    p.destinos = {
        DestinoEmision{.servicioID = "personalizado", .nombre = "Uno", .servidor = "rtmp://127.0.0.1:1/live"}};
    p.salida.grabarAlTransmitir = false;
  });
  e.mostrar();
  auto& motor = e.motor();
  const QString perdida = QStringLiteral("Micrófono: se pierde sonido");
  motor.avisarMientras("perdida de prueba", [perdida] { return perdida.toStdString(); });
  e.contexto().control->iniciarTransmision();
  auto* texto = cabeceraDe(e.ventana()).textoAviso();
  const QString ambos = perdida + "\nFalta la clave de transmisión de Uno (Ajustes > Emisión)";
  ASSERT_TRUE(EntornoUI::esperar([&] { return texto->isVisible() && texto->text() == ambos; }))
      << texto->text().toStdString();

  ASSERT_TRUE(EntornoUI::esperar([&] { return e.ventana().hojas().ajustes() != nullptr; }));
  auto* emision = e.ventana().hojas().ajustes()->findChild<AjustesEmision*>();
  ASSERT_NE(emision, nullptr);
  ASSERT_EQ(emision->tarjetas().size(), 1U);
  QTest::keyClicks(emision->tarjetas()[0]->clave(), "clave");
  EXPECT_TRUE(EntornoUI::esperar([&] { return texto->text() == perdida; })) << texto->text().toStdString();
  EXPECT_EQ(motor.aviso(), perdida.toStdString());
}

}  // namespace
}  // namespace travia

// The settings window alone sets up a show for both canvases: two custom destinations typed into their cards,
// their keys in a real gnome-keyring on a private bus, then on air from the controls dock to a loopback nginx,
// with the microphone switched on and off from the audio tab while live. nginx's own view (a player pulling
// each stream) says what arrived.
// Slow: it runs once, through its own ctest entry (label "lento"), which sets TRAVIA_EXTREMO.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "audio/CanalAudioMezcla.h"
#include "engine/MotorTravia.h"
#include "streaming/keys/Llavero.h"
#include "testing/LlaveroDePrueba.h"
#include "testing/rtmp/ComprobacionesRTMP.h"
#include "testing/rtmp/ServiciosRTMP.h"
#include "testing/sound/ServidorSonidoPrueba.h"
#include "testing/ui/EntornoUI.h"
#include "ui/kit/BotonDJ.h"
#include "ui/main/docks/PanelControles.h"
#include "ui/main/shell/Hojas.h"
#include "ui/main/shell/VentanaPrincipal.h"
#include "ui/settings/AjustesEmision.h"
#include "ui/settings/SelectorPerfil.h"
#include "ui/settings/VentanaAjustes.h"
#include "ui/settings/VistasAjustes.h"

namespace travia {
namespace {

using namespace std::chrono_literals;
using pruebas::EntornoUI;

constexpr const char* kServicioLlavero = "org.quelmara.travia.claves";

// The sheet as the operator opens it: the dock's "AJUSTES" button.
VentanaAjustes* abrirAjustes(EntornoUI& e, PanelControles& controles) {
  QTest::mouseClick(controles.ajustes(), Qt::LeftButton);
  if (!EntornoUI::esperar([&] { return e.ventana().hojas().ajustes() != nullptr; })) return nullptr;
  return e.ventana().hojas().ajustes()->findChild<VentanaAjustes*>();
}

void cerrarAjustes(EntornoUI& e) {
  QDialog* hoja = e.ventana().hojas().ajustes();
  ASSERT_NE(hoja, nullptr);
  for (auto* b : hoja->findChildren<QPushButton*>()) {
    if (b->text() == "Cerrar") b->click();
  }
  ASSERT_TRUE(EntornoUI::esperar([&] { return e.ventana().hojas().ajustes() == nullptr; }));
}

QAction* entradaAgregar(QPushButton* b, const QString& titulo) {
  for (QAction* a : b->menu()->actions()) {
    if (a->text() == titulo) return a;
  }
  return nullptr;
}

// The stream's codecs and size as a player sees them, in a fixed order.
std::string codecs(const std::filesystem::path& archivo) {
  auto l = pruebas::lineas(pruebas::probar({"-show_entries", "stream=codec_name,width,height", "-of", "csv=p=0"},
                                           archivo.string()));
  std::sort(l.begin(), l.end());
  std::string r;
  for (const auto& x : l) r += x + "\n";
  return r;
}

TEST(EmisionDesdeAjustes, DosLienzosConfiguradosSoloDesdeLaVentana) {
  if (!std::getenv("TRAVIA_EXTREMO")) GTEST_SKIP() << "se ejecuta en su propia entrada de ctest (etiqueta lento)";
  // Before anything in the process opens a session bus.
  auto& llavero = pruebas::LlaveroDePrueba::compartido();
  if (!llavero.disponible()) GTEST_SKIP() << llavero.fallo();
  auto sonido = pruebas::ServidorSonidoPrueba::iniciar();
  if (!sonido) GTEST_SKIP() << sonido.error();
  auto nginx = pruebas::ServidorNginxRTMP::iniciar();
  ASSERT_TRUE(nginx) << nginx.error();

  EntornoUI e;
  // The keys go where the program puts them: the desktop's key store.
  AlmacenClaves::instalar(std::make_shared<Llavero>());
  e.mostrar();
  auto& motor = e.motor();
  auto& controles = *e.ventana().findChild<PanelControles*>();

  VentanaAjustes* ventana = abrirAjustes(e, controles);
  ASSERT_NE(ventana, nullptr);
  auto* emision = qobject_cast<AjustesEmision*>(ventana->contenido());
  ASSERT_NE(emision, nullptr);
  const QString personalizado = "Personalizado (cualquier servidor RTMP/RTMPS)";
  entradaAgregar(emision->agregar(), personalizado)->trigger();
  entradaAgregar(emision->agregar(), personalizado)->trigger();
  ASSERT_TRUE(EntornoUI::esperar([&] { return emision->tarjetas().size() == 2; }));
  const std::string servidor = fmt::format("rtmp://127.0.0.1:{}/live", (*nginx)->puerto());
  struct Plan {
    const char* nombre;
    const char* clave;
    Orientacion lienzo;
  };
  const Plan planes[] = {{"Apaisado", "clave-horizontal", Orientacion::horizontal},
                         {"Retrato", "clave-vertical", Orientacion::vertical}};
  for (std::size_t i = 0; i < 2; ++i) {
    TarjetaDestino* t = emision->tarjetas()[i];
    QTest::keyClick(t->nombre(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(t->nombre(), QString::fromUtf8(planes[i].nombre));
    QTest::keyClicks(t->servidor(), QString::fromStdString(servidor));
    // No Return: the key is stored as it is typed.
    QTest::keyClicks(t->clave(), QString::fromUtf8(planes[i].clave));
    if (planes[i].lienzo == Orientacion::vertical) QTest::keyClick(t->lienzo(), Qt::Key_Down);
  }
  const auto destinos = motor.perfil().destinos;
  ASSERT_EQ(destinos.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(planes[i].nombre);
    EXPECT_EQ(destinos[i].nombre, planes[i].nombre);
    EXPECT_EQ(destinos[i].servidor, servidor);
    EXPECT_EQ(destinos[i].lienzo, planes[i].lienzo);
    EXPECT_TRUE(destinos[i].activo);
    const auto r = llavero.ejecutar({"secret-tool", "lookup", "service", kServicioLlavero, "account", destinos[i].id.texto()});
    EXPECT_EQ(r.salida, planes[i].clave) << "the typed key must be in gnome-keyring";
  }
  EXPECT_EQ(pruebas::leerArchivo(e.carpeta() / "perfil.json").find("clave-"), std::string::npos);
  cerrarAjustes(e);

  // Players waiting at nginx for each stream before it starts, each keeping three seconds of it.
  std::vector<pruebas::ProcesoHijo> tiradores;
  for (const Plan& p : planes) {
    pruebas::OpcionesProceso o;
    o.argumentos = {"ffmpeg", "-nostdin", "-loglevel", "error", "-rw_timeout", "60000000", "-i", (*nginx)->url(p.clave),
                    "-t",     "3",        "-c",        "copy",  "-y",          (e.carpeta() / fmt::format("{}.flv", p.clave)).string()};
    auto t = pruebas::ProcesoHijo::lanzar(o);
    ASSERT_TRUE(t) << t.error();
    tiradores.push_back(std::move(*t));
  }

  e.respuesta = 1;
  QTest::mouseClick(controles.transmision(), Qt::LeftButton);
  ASSERT_EQ(e.preguntas.size(), 1u);
  EXPECT_EQ(e.preguntas[0].texto.toStdString(),
            "Se transmitirá a: Apaisado (horizontal), Retrato (vertical)");
  ASSERT_TRUE(motor.transmitiendo()) << motor.aviso().value_or("");

  // While live, the audio tab adds the microphone's global channel at once, and takes it away again.
  ventana = abrirAjustes(e, controles);
  ASSERT_NE(ventana, nullptr);
  ventana->elegir(3);
  auto* audio = qobject_cast<AjustesAudioVista*>(ventana->contenido());
  ASSERT_NE(audio, nullptr);
  auto microfono = [&]() -> std::shared_ptr<CanalAudioMezcla> {
    for (auto& c : motor.canalesVisibles()) {
      if (c->id() == "global-microfono") return c;
    }
    return nullptr;
  };
  EXPECT_EQ(microfono(), nullptr);
  const int predeterminado = audio->microfono()->findData("predeterminado");
  ASSERT_GE(predeterminado, 0);
  audio->microfono()->setCurrentIndex(predeterminado);
  emit audio->microfono()->activated(predeterminado);
  EXPECT_EQ(motor.perfil().audio.microfono, "predeterminado");
  ASSERT_TRUE(EntornoUI::esperar([&] { return microfono() && microfono()->lecturaMedidor().rmsDB[0] > -40.0F; }, 20s))
      << "the microphone's tone must reach the mixer while live";
  EXPECT_TRUE(motor.transmitiendo());

  // nginx hands each player its canvas's picture at its size, H.264 with AAC.
  for (std::size_t i = 0; i < tiradores.size(); ++i) {
    SCOPED_TRACE(planes[i].clave);
    std::optional<int> fin;
    ASSERT_TRUE(EntornoUI::esperar([&] { return (fin = tiradores[i].esperar(0ms)).has_value(); }, 90s));
    EXPECT_EQ(*fin, 0);
  }
  const auto& h = motor.perfil().video.horizontal;
  const auto& v = motor.perfil().video.vertical;
  EXPECT_EQ(codecs(e.carpeta() / "clave-horizontal.flv"), fmt::format("aac\nh264,{},{}\n", h.ancho, h.alto));
  EXPECT_EQ(codecs(e.carpeta() / "clave-vertical.flv"), fmt::format("aac\nh264,{},{}\n", v.ancho, v.alto));

  const int desactivado = audio->microfono()->findData("");
  ASSERT_GE(desactivado, 0);
  audio->microfono()->setCurrentIndex(desactivado);
  emit audio->microfono()->activated(desactivado);
  EXPECT_EQ(microfono(), nullptr);
  EXPECT_TRUE(motor.transmitiendo());
  cerrarAjustes(e);

  QTest::mouseClick(controles.transmision(), Qt::LeftButton);
  EXPECT_EQ(e.preguntas.size(), 2u);
  ASSERT_TRUE(EntornoUI::esperar([&] { return !motor.transmitiendo(); }));

  // The trash buttons take each key out of the keyring with its card.
  ventana = abrirAjustes(e, controles);
  ASSERT_NE(ventana, nullptr);
  emision = qobject_cast<AjustesEmision*>(ventana->contenido());
  ASSERT_NE(emision, nullptr);
  ASSERT_EQ(emision->tarjetas().size(), 2u);
  EXPECT_EQ(emision->tarjetas()[1]->clave()->text(), "clave-vertical");
  while (!emision->tarjetas().empty()) {
    const auto antes = emision->tarjetas().size();
    emision->tarjetas().front()->quitar()->click();
    ASSERT_TRUE(EntornoUI::esperar([&] { return emision->tarjetas().size() < antes; }));
  }
  EXPECT_TRUE(motor.perfil().destinos.empty());
  const auto restos = llavero.ejecutar({"secret-tool", "search", "--all", "service", kServicioLlavero});
  EXPECT_EQ(restos.salida, "") << restos.salida;
}

}  // namespace
}  // namespace travia

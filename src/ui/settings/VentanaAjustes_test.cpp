#include "ui/settings/VentanaAjustes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <fstream>
#include <sstream>

#include "engine/MotorTravia.h"
#include "platform/codec/SesionCompresionH264.h"
#include "streaming/services/ServicioTransmision.h"
#include "testing/ui/EntornoUI.h"
#include "ui/base/ContextoVentana.h"
#include "ui/base/Costuras.h"
#include "ui/base/ElegirArchivos.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/Interruptor.h"
#include "ui/kit/Paso.h"
#include "ui/main/shell/Hojas.h"
#include "ui/main/shell/VentanaPrincipal.h"
#include "ui/settings/AjustesEmision.h"
#include "ui/settings/AjustesSalidaVista.h"
#include "ui/settings/SelectorPerfil.h"
#include "ui/settings/VistasAjustes.h"

namespace travia {
namespace {

using pruebas::EntornoUI;

VentanaAjustes* abrir(EntornoUI& e) {
  e.motor().establecerMostrarAjustes(true);
  EXPECT_TRUE(EntornoUI::esperar([&] { return e.ventana().hojas().ajustes() != nullptr; }));
  return e.ventana().hojas().ajustes()->findChild<VentanaAjustes*>();
}

void elegirFila(SelectorPerfil* s, const QString& valor) {
  const int i = s->findData(valor);
  ASSERT_GE(i, 0) << valor.toStdString();
  s->setCurrentIndex(i);
  emit s->activated(i);
}

std::string perfilGuardado(EntornoUI& e) {
  std::ifstream f(e.carpeta() / "perfil.json");
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Each new window starts on "Emisión"; a click anywhere in a tab's row chooses it.
TEST(VentanaAjustes, CadaVentanaEmpiezaEnEmision) {
  EntornoUI e;
  e.mostrar();
  VentanaAjustes* v = abrir(e);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->pestana(), 0);
  QTest::mouseClick(v->boton(3), Qt::LeftButton, {}, QPoint(v->boton(3)->width() - 5, 5));
  EXPECT_EQ(v->pestana(), 3);
  EXPECT_NE(qobject_cast<AjustesAudioVista*>(v->contenido()), nullptr);
  e.motor().establecerMostrarAjustes(false);
  ASSERT_TRUE(EntornoUI::esperar([&] { return e.ventana().hojas().ajustes() == nullptr; }));
  v = abrir(e);
  EXPECT_EQ(v->pestana(), 0);
}

// Presets and rates follow the profile; a size is saved at once, width and height together; an unknown size or rate shows no row
// and stays saved until a row is picked.
TEST(VentanaAjustes, AjustesVideoVista) {
  EntornoUI e([](Perfil& p) {
    p.video.vertical = {1000, 1600, 29};
  });
  e.mostrar();
  VentanaAjustes* v = abrir(e);
  v->elegir(2);
  auto* t = qobject_cast<AjustesVideoVista*>(v->contenido());
  ASSERT_NE(t, nullptr);
  auto& motor = e.motor();
  const auto& h = motor.perfil().video.horizontal;
  // The test's small canvases are no preset.
  EXPECT_EQ(h.ancho, 320);
  EXPECT_EQ(t->tamanoHorizontal()->currentIndex(), -1);
  EXPECT_EQ(t->fpsHorizontal()->currentIndex(), -1);
  EXPECT_EQ(t->tamanoVertical()->currentIndex(), -1);
  EXPECT_EQ(t->fpsVertical()->currentIndex(), -1);
  EXPECT_EQ(t->tamanoHorizontal()->itemText(1), "1280×720");

  elegirFila(t->tamanoHorizontal(), "1280x720");
  EXPECT_EQ(motor.perfil().video.horizontal, (FormatoVideo{1280, 720, 10}));
  EXPECT_NE(perfilGuardado(e).find("1280"), std::string::npos);
  EXPECT_EQ(t->tamanoHorizontal()->currentData().toString(), "1280x720");
  elegirFila(t->fpsVertical(), "60");
  EXPECT_EQ(motor.perfil().video.vertical, (FormatoVideo{1000, 1600, 60}));
  EXPECT_EQ(t->tamanoVertical()->currentIndex(), -1);
  EXPECT_EQ(Perfil::cargar().video.vertical, (FormatoVideo{1000, 1600, 60}));

  t->verticalActivo()->click();
  EXPECT_EQ(motor.perfil().video.verticalActivo, t->verticalActivo()->isChecked());
}

// Fixed rows and devices as the engine lists them; a saved device no list offers shows no row and is kept.
TEST(VentanaAjustes, AjustesAudioVista) {
  EntornoUI e([](Perfil& p) { p.audio.microfono = "usb-desenchufado"; });
  e.mostrar();
  VentanaAjustes* v = abrir(e);
  v->elegir(3);
  auto* t = qobject_cast<AjustesAudioVista*>(v->contenido());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->escritorio()->currentText(), "Desactivado");
  EXPECT_EQ(t->monitoreo()->currentText(), "El del sistema");
  EXPECT_EQ(t->microfono()->currentIndex(), -1);
  EXPECT_EQ(e.motor().perfil().audio.microfono, "usb-desenchufado");
  elegirFila(t->escritorio(), "sistema");
  EXPECT_EQ(e.motor().perfil().audio.escritorio, "sistema");
  EXPECT_EQ(Perfil::cargar().audio.microfono, "usb-desenchufado");
  EXPECT_EQ(t->microfono()->currentIndex(), -1);
  elegirFila(t->microfono(), "predeterminado");
  EXPECT_EQ(e.motor().perfil().audio.microfono, "predeterminado");
}

// "English" is saved and translates the window live, keeping the General tab, without a crash; the flags
// write the profile.
TEST(VentanaAjustes, AjustesGeneralesVistaCambiaElIdiomaEnVivo) {
  EntornoUI e;
  e.mostrar();
  VentanaAjustes* v = abrir(e);
  v->elegir(4);
  auto* t = qobject_cast<AjustesGeneralesVista*>(v->contenido());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->idioma()->currentText(), "Español");
  t->confirmarAlIniciar()->click();
  EXPECT_FALSE(e.motor().perfil().general.confirmarAlIniciar);

  elegirFila(t->idioma(), "ingles");
  EXPECT_EQ(e.motor().perfil().general.idioma, IdiomaApp::ingles);
  ASSERT_TRUE(EntornoUI::esperar([&] { return v->boton(0)->text() == "Streaming"; }));
  EXPECT_EQ(v->pestana(), 4);
  auto* nueva = qobject_cast<AjustesGeneralesVista*>(v->contenido());
  ASSERT_NE(nueva, nullptr);
  EXPECT_EQ(nueva->confirmarAlDetener()->text(), "Ask for confirmation when stopping the stream");
  EXPECT_EQ(nueva->idioma()->currentText(), "English");

  elegirFila(nueva->idioma(), "espanol");
  ASSERT_TRUE(EntornoUI::esperar([&] { return v->boton(0)->text() == "Emisión"; }));
}

// The bitrate stepper moves by 250 inside 500…51000 and the file holds each step at once; the keyframe label
// truncates (2.5 shows 2) and a step keeps the fraction; an audio bitrate no row offers shows none and is kept;
// a cancelled folder choice changes nothing and a chosen one replaces the path shown.
TEST(VentanaAjustes, AjustesSalidaVista) {
  EntornoUI e([](Perfil& p) {
    p.salida.intervaloClaveSegundos = 2.5;
    p.salida.bitrateAudioKbps = 112;
  });
  e.mostrar();
  QStringList respuesta;
  std::vector<PeticionArchivos> peticiones;
  e.contexto().costuras->elegirArchivos = [&](QWidget*, const PeticionArchivos& p) {
    peticiones.push_back(p);
    return respuesta;
  };
  VentanaAjustes* v = abrir(e);
  v->elegir(1);
  auto* t = qobject_cast<AjustesSalidaVista*>(v->contenido());
  ASSERT_NE(t, nullptr);
  auto& motor = e.motor();

  // The caption names the one encoder this machine runs, not the rule that picks between both.
  const QString propio = aQ("(" + plataforma::SesionCompresionH264::codificadorDelEquipo() + ")");
  const QString otro = propio == "(x264)" ? "(VAAPI)" : "(x264)";
  bool nombrado = false;
  for (QLabel* l : t->findChildren<QLabel*>()) {
    nombrado = nombrado || l->text().contains(propio);
    EXPECT_FALSE(l->text().contains(otro)) << l->text().toStdString();
  }
  EXPECT_TRUE(nombrado);

  t->bitrateVideo()->mas()->click();
  EXPECT_EQ(motor.perfil().salida.bitrateVideoKbps, 6250);
  EXPECT_NE(perfilGuardado(e).find("6250"), std::string::npos);
  ASSERT_TRUE(EntornoUI::esperar([&] { return t->bitrateVideo()->findChild<QLabel*>()->text().contains("6250"); }));
  motor.modificarPerfil([](Perfil& p) { p.salida.bitrateVideoKbps = 51000; });
  ASSERT_TRUE(EntornoUI::esperar([&] { return t->bitrateVideo()->valor() == 51000; }));
  t->bitrateVideo()->mas()->click();
  EXPECT_EQ(motor.perfil().salida.bitrateVideoKbps, 51000);
  motor.modificarPerfil([](Perfil& p) { p.salida.bitrateVideoKbps = 500; });
  ASSERT_TRUE(EntornoUI::esperar([&] { return t->bitrateVideo()->valor() == 500; }));
  t->bitrateVideo()->menos()->click();
  EXPECT_EQ(motor.perfil().salida.bitrateVideoKbps, 500);

  EXPECT_EQ(AjustesSalidaVista::textoIntervalo(2.5), "2");
  EXPECT_EQ(AjustesSalidaVista::textoIntervalo(2.0), "2");
  t->intervaloClave()->mas()->click();
  EXPECT_EQ(motor.perfil().salida.intervaloClaveSegundos, 3.5);

  EXPECT_EQ(t->bitrateAudio()->currentIndex(), -1);
  EXPECT_EQ(motor.perfil().salida.bitrateAudioKbps, 112);
  // The other steps saved the whole profile; the unlisted rate went with it.
  EXPECT_NE(perfilGuardado(e).find("\"bitrateAudioKbps\": 112"), std::string::npos) << perfilGuardado(e);
  elegirFila(t->bitrateAudio(), "128");
  EXPECT_EQ(motor.perfil().salida.bitrateAudioKbps, 128);
  elegirFila(t->formato(), "QuickTime (.mov)");
  EXPECT_EQ(motor.perfil().salida.formatoGrabacion, FormatoGrabacionVivo::mov);

  const std::string antes = motor.perfil().salida.carpetaGrabacion;
  t->elegirCarpeta()->click();
  ASSERT_EQ(peticiones.size(), 1U);
  EXPECT_TRUE(peticiones[0].carpetas);
  EXPECT_FALSE(peticiones[0].archivos);
  EXPECT_EQ(motor.perfil().salida.carpetaGrabacion, antes);
  // Opening the folder makes it, so it lies in the test's own folder.
  const QString elegida = QString::fromStdString((e.carpeta() / "grabaciones").string());
  respuesta = {elegida};
  t->elegirCarpeta()->click();
  EXPECT_EQ(motor.perfil().salida.carpetaGrabacion, elegida.toStdString());
  // A long temporary folder shortens the shown path in the middle; the tooltip keeps it whole.
  ASSERT_TRUE(EntornoUI::esperar([&] {
    return t->carpeta()->toolTip() == elegida &&
           t->carpeta()->text() == t->carpeta()->fontMetrics().elidedText("Carpeta: " + elegida, Qt::ElideMiddle, 420);
  }));
  t->abrirCarpeta()->click();
  ASSERT_FALSE(e.rutasAbiertas.empty());
  EXPECT_EQ(e.rutasAbiertas.back(), elegida);
}

QAction* entrada(QPushButton* b, const QString& titulo) {
  for (QAction* a : b->menu()->actions()) {
    if (a->text() == titulo) return a;
  }
  return nullptr;
}

// Adding Twitch gives an enabled horizontal card with the recommended server and an empty masked key; the
// custom entry gives "Personalizado" with a free server field and no key link; a typed key is stored at
// once, shown in clear on demand, read back when the tab is built again; removing a card deletes its key
// only.
TEST(VentanaAjustes, AjustesEmision) {
  EntornoUI e;
  e.mostrar();
  VentanaAjustes* v = abrir(e);
  auto* t = qobject_cast<AjustesEmision*>(v->contenido());
  ASSERT_NE(t, nullptr);
  auto& motor = e.motor();
  EXPECT_TRUE(t->tarjetas().empty());
  EXPECT_FALSE(t->sugerencia()->isHidden());

  entrada(t->agregar(), "Twitch")->trigger();
  entrada(t->agregar(), "Personalizado (cualquier servidor RTMP/RTMPS)")->trigger();
  ASSERT_TRUE(EntornoUI::esperar([&] { return t->tarjetas().size() == 2; }));
  EXPECT_TRUE(t->sugerencia()->isHidden());
  const auto destinos = motor.perfil().destinos;
  ASSERT_EQ(destinos.size(), 2U);
  const auto twitch = *ServicioTransmision::buscar(destinos[0].servicioID);
  EXPECT_EQ(destinos[0].nombre, twitch.nombre);
  EXPECT_TRUE(destinos[0].activo);
  EXPECT_EQ(destinos[0].lienzo, Orientacion::horizontal);
  TarjetaDestino* a = t->tarjetas()[0];
  TarjetaDestino* b = t->tarjetas()[1];
  // The switch, a click on it, and another.
  for (const bool esperado : {false, true}) {
    QTest::mouseClick(a->activo(), Qt::LeftButton);
    EXPECT_EQ(motor.perfil().destinos[0].activo, esperado);
    EXPECT_EQ(a->activo()->isChecked(), esperado);
  }
  EXPECT_FALSE(a->servidores()->isHidden());
  EXPECT_EQ(a->servidores()->currentData().toString().toStdString(), twitch.servidorRecomendado);
  EXPECT_EQ(a->clave()->echoMode(), QLineEdit::Password);
  EXPECT_EQ(a->clave()->text(), "");
  EXPECT_EQ(destinos[1].nombre, "Personalizado");
  EXPECT_FALSE(b->servidor()->isHidden());
  EXPECT_EQ(b->servidor()->placeholderText(), "rtmps://…");
  EXPECT_TRUE(b->obtenerClave()->isHidden());
  ASSERT_TRUE(twitch.enlaceClave.has_value());
  EXPECT_FALSE(a->obtenerClave()->isHidden());
  a->obtenerClave()->click();
  ASSERT_EQ(e.enlacesAbiertos.size(), 1U);
  EXPECT_EQ(e.enlacesAbiertos[0].toString().toStdString(), *twitch.enlaceClave);

  QTest::keyClicks(a->clave(), "live_123");
  QTest::keyClicks(b->clave(), "otra");
  EXPECT_EQ(destinos[0].clave(), "live_123");
  EXPECT_EQ(destinos[1].clave(), "otra");
  a->verClave()->click();
  EXPECT_EQ(a->clave()->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(a->verClave()->text(), "Ocultar");
  // The key never enters the profile.
  EXPECT_EQ(perfilGuardado(e).find("live_123"), std::string::npos);
  EntornoUI::capturar(e.ventana().hojas().ajustes(), "hoja-ajustes-emision");
  // With this machine's font no one-line label of a card is cut.
  for (QLabel* l : a->findChildren<QLabel*>()) {
    if (l->isVisible() && !l->wordWrap()) {
      EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
    }
  }

  QTest::keyClicks(b->servidor(), "rtmp://127.0.0.1/vivo");
  EXPECT_EQ(motor.perfil().destinos[1].servidor, "rtmp://127.0.0.1/vivo");
  b->lienzo()->setCurrentIndex(1);
  emit b->lienzo()->activated(1);
  EXPECT_EQ(motor.perfil().destinos[1].lienzo, Orientacion::vertical);

  v->elegir(4);
  v->elegir(0);
  t = qobject_cast<AjustesEmision*>(v->contenido());
  ASSERT_EQ(t->tarjetas().size(), 2U);
  EXPECT_EQ(t->tarjetas()[0]->clave()->text(), "live_123");
  EXPECT_EQ(t->tarjetas()[0]->clave()->echoMode(), QLineEdit::Password);

  t->tarjetas()[1]->quitar()->click();
  ASSERT_TRUE(EntornoUI::esperar([&] { return t->tarjetas().size() == 1; }));
  EXPECT_EQ(destinos[1].clave(), "");
  EXPECT_EQ(destinos[0].clave(), "live_123");
}

// Catches Enter in a new platform's name field opening «Agregar plataforma»'s menu again: the button that added
// the platform was left as the sheet's default. The name is taken and nothing opens.
TEST(VentanaAjustes, EnterEnElNombreDeUnaPlataformaNuevaNoAbreElMenu) {
  EntornoUI e;
  e.mostrar();
  VentanaAjustes* v = abrir(e);
  // Focus moves as a person's clicks move it only in the active window.
  v->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(v->window()));
  auto* t = qobject_cast<AjustesEmision*>(v->contenido());
  ASSERT_NE(t, nullptr);
  // A menu opened by the button runs a loop of its own; a timer picks from it or, after Enter, closes it.
  int menusAbiertos = 0;
  QTimer vigia;
  QString elegir = QStringLiteral("Twitch");
  QObject::connect(&vigia, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    ++menusAbiertos;
    QAction* a = entrada(t->agregar(), elegir);
    menu->close();
    if (a) a->trigger();
    elegir.clear();
  });
  vigia.start(20);
  QTest::mouseClick(t->agregar(), Qt::LeftButton);
  ASSERT_TRUE(EntornoUI::esperar([&] { return t->tarjetas().size() == 1; }));
  ASSERT_EQ(menusAbiertos, 1);
  QLineEdit* nombre = t->tarjetas()[0]->nombre();
  QTest::mouseClick(nombre, Qt::LeftButton);
  ASSERT_TRUE(EntornoUI::esperar([&] { return nombre->hasFocus(); }));
  nombre->selectAll();
  QTest::keyClicks(nombre, "Mi canal");
  QTest::keyClick(nombre, Qt::Key_Return);
  EntornoUI::procesar();
  QTest::qWait(100);
  EXPECT_EQ(menusAbiertos, 1) << "Enter opened the menu again";
  ASSERT_EQ(t->tarjetas().size(), 1u) << "Enter added another platform";
  EXPECT_EQ(e.motor().perfil().destinos[0].nombre, "Mi canal");
  EXPECT_TRUE(v->window()->isVisible()) << "Enter closed the sheet";
}

std::vector<std::string> textos(const std::vector<QString>& v) {
  std::vector<std::string> r;
  for (const auto& t : v) r.push_back(t.toStdString());
  return r;
}

// A card's service warnings are those of the canvas it sends and of the output settings, and follow both.
TEST(VentanaAjustes, AvisosDelServicioSiguenAlLienzoYALaSalida) {
  EntornoUI e([](Perfil& p) {
    p.video.horizontal = {640, 360, 10};
    p.video.vertical = {180, 320, 10};
    p.salida.bitrateVideoKbps = 1000;
    p.salida.bitrateAudioKbps = 128;
  });
  e.mostrar();
  VentanaAjustes* v = abrir(e);
  auto* t = qobject_cast<AjustesEmision*>(v->contenido());
  ASSERT_NE(t, nullptr);
  entrada(t->agregar(), "Facebook Live")->trigger();
  ASSERT_TRUE(EntornoUI::esperar([&] { return t->tarjetas().size() == 1; }));
  TarjetaDestino* a = t->tarjetas()[0];
  using Textos = std::vector<std::string>;
  EXPECT_EQ(textos(a->avisos()), Textos{});

  QTest::keyClick(a->lienzo(), Qt::Key_Down);
  const Textos vertical{"Facebook Live recomienda estas resoluciones: 1920x1080, 1280x720, 852x480, 640x360; tienes 180x320."};
  ASSERT_TRUE(EntornoUI::esperar([&] { return textos(a->avisos()) == vertical; })) << testing::PrintToString(textos(a->avisos()));
  QTest::keyClick(a->lienzo(), Qt::Key_Up);
  ASSERT_TRUE(EntornoUI::esperar([&] { return a->avisos().empty(); })) << testing::PrintToString(textos(a->avisos()));

  v->elegir(1);
  auto* salida = qobject_cast<AjustesSalidaVista*>(v->contenido());
  ASSERT_NE(salida, nullptr);
  salida->bitrateVideo()->mas()->click();
  v->elegir(0);
  t = qobject_cast<AjustesEmision*>(v->contenido());
  ASSERT_EQ(t->tarjetas().size(), 1U);
  EXPECT_EQ(textos(t->tarjetas()[0]->avisos()),
            Textos{"Facebook Live acepta como máximo 1000 kbps de video para 640x360 a 10 fps; tienes 1250 kbps."});
}

// Catches a custom server address accepted silently ("127.0.0.1/live") that fails only when going live: each
// stored address loads and its card says what is wrong with it; typing changes the warning at once.
TEST(VentanaAjustes, LaDireccionPropiaDiceQueLeFalta) {
  using Textos = std::vector<std::string>;
  struct Caso {
    const char* servidor;
    Textos avisos;
  };
  const Caso casos[] = {
      {"rtmp://127.0.0.1/live", {}},
      {"rtmps://a.example:443/app/", {}},
      {"127.0.0.1/live", {"La dirección del servidor debe empezar con rtmp:// o rtmps://."}},
      {"http://h/live", {"La dirección del servidor debe empezar con rtmp:// o rtmps://."}},
      {"rtmp:///live", {"Falta el nombre o la dirección IP del servidor tras rtmp:// o rtmps://."}},
      {"rtmp://h:x1/live", {"El puerto de la dirección del servidor no es válido."}},
      {"rtmp://h", {"Falta la ruta tras el servidor (por ejemplo rtmp://servidor/live)."}},
      {"",
       {"Escribe la dirección del servidor: rtmp:// o rtmps://, el servidor y la ruta (por ejemplo "
        "rtmp://servidor/live)."}},
  };
  EntornoUI e([&](Perfil& p) {
    for (const Caso& c : casos)
      p.destinos.push_back({.servicioID = "personalizado", .nombre = "Propio", .servidor = c.servidor});
  });
  e.mostrar();
  VentanaAjustes* v = abrir(e);
  auto* t = qobject_cast<AjustesEmision*>(v->contenido());
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->tarjetas().size(), std::size(casos));
  for (std::size_t i = 0; i < std::size(casos); ++i) {
    SCOPED_TRACE(casos[i].servidor);
    EXPECT_EQ(t->tarjetas()[i]->servidor()->text().toStdString(), casos[i].servidor);
    EXPECT_EQ(textos(t->tarjetas()[i]->avisos()), casos[i].avisos);
  }
  // Stored as typed, and the warning follows each keystroke.
  TarjetaDestino* a = t->tarjetas()[0];
  a->servidor()->setFocus();
  a->servidor()->selectAll();
  QTest::keyClicks(a->servidor(), "127.0.0.1/live");
  EXPECT_EQ(e.motor().perfil().destinos[0].servidor, "127.0.0.1/live");
  ASSERT_TRUE(EntornoUI::esperar([&] { return textos(a->avisos()) == casos[2].avisos; }))
      << testing::PrintToString(textos(a->avisos()));
  a->servidor()->setCursorPosition(0);
  QTest::keyClicks(a->servidor(), "rtmp://");
  ASSERT_TRUE(EntornoUI::esperar([&] { return a->avisos().empty(); })) << testing::PrintToString(textos(a->avisos()));
  EXPECT_EQ(a->servidor()->text(), "rtmp://127.0.0.1/live");
}

// Six platforms with usable addresses, more than the page shows at once, and `ultima` after them.
std::vector<DestinoEmision> seisYUna(std::vector<DestinoEmision> ultima) {
  std::vector<DestinoEmision> d;
  for (int i = 0; i < 6; ++i)
    d.push_back(
        {.servicioID = "personalizado", .nombre = "Propio " + std::to_string(i), .servidor = "rtmp://127.0.0.1/live"});
  for (auto& u : ultima) d.push_back(std::move(u));
  return d;
}

// The sheet on «Emisión» in the active window, where focus moves as a person's clicks move it.
struct PaginaEmision {
  QWidget* hoja = nullptr;
  AjustesEmision* emision = nullptr;
  QScrollArea* area = nullptr;
};
PaginaEmision abrirEmision(EntornoUI& e) {
  e.mostrar();
  VentanaAjustes* v = abrir(e);
  v->window()->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(v->window()));
  return {v->window(), qobject_cast<AjustesEmision*>(v->contenido()), v->findChild<QScrollArea*>()};
}

// Catches a platform added below the part of the page in sight left out of it, the focus staying on the button: the
// page shows the new card and its name field takes the focus.
TEST(VentanaAjustes, UnaPlataformaNuevaSeVeConElFocoEnSuNombre) {
  EntornoUI e([](Perfil& p) { p.destinos = seisYUna({}); });
  const auto [hoja, t, area] = abrirEmision(e);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(area->verticalScrollBar()->value(), 0);
  entrada(t->agregar(), "Twitch")->trigger();
  ASSERT_TRUE(EntornoUI::esperar([&] { return t->tarjetas().size() == 7; }));
  TarjetaDestino* nueva = t->tarjetas().back();
  EXPECT_TRUE(EntornoUI::esperar([&] { return nueva->nombre()->hasFocus(); }));
  EntornoUI::procesar();
  const QRect enVista(nueva->mapTo(area->viewport(), QPoint(0, 0)), nueva->size());
  EXPECT_TRUE(area->viewport()->rect().contains(enVista))
      << enVista.y() << "+" << enVista.height() << " in " << area->viewport()->height();
}

// Catches the card shrinking as its address warning goes while the address is typed: on a page scrolled to its end
// everything moved down, and a click aimed at the key field landed in the address field. The warnings' space stays
// while the address has the focus.
TEST(VentanaAjustes, UnClicApuntadoALaClaveLlegaALaClave) {
  EntornoUI e([](Perfil& p) { p.destinos = seisYUna({{.servicioID = "personalizado", .nombre = "Nuevo"}}); });
  const auto [hoja, t, area] = abrirEmision(e);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(t->tarjetas().size(), 7u);
  TarjetaDestino* a = t->tarjetas().back();
  ASSERT_FALSE(a->avisos().empty());
  area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
  EntornoUI::procesar();
  QTest::mouseClick(a->servidor(), Qt::LeftButton);
  ASSERT_TRUE(EntornoUI::esperar([&] { return a->servidor()->hasFocus(); }));
  // Where the operator aims, while the warning still shows.
  const QPoint apuntado = hoja->mapFromGlobal(a->clave()->mapToGlobal(a->clave()->rect().center()));
  const int alto = a->height();
  QTest::keyClicks(a->servidor(), "rtmp://127.0.0.1/live");
  ASSERT_TRUE(EntornoUI::esperar([&] { return a->avisos().empty(); }));
  EntornoUI::procesar();
  EXPECT_EQ(a->height(), alto);
  QTest::mouseClick(hoja->windowHandle(), Qt::LeftButton, {}, apuntado);
  EntornoUI::procesar();
  EXPECT_TRUE(a->clave()->hasFocus()) << "the click landed in "
                                      << (a->servidor()->hasFocus() ? "the address field" : "something else");
  // With the click done and the focus gone from the address, the space goes.
  EXPECT_TRUE(EntornoUI::esperar([&] { return a->height() < alto; })) << a->height();
  EXPECT_EQ(e.motor().perfil().destinos.back().servidor, "rtmp://127.0.0.1/live");
}

}  // namespace
}  // namespace travia

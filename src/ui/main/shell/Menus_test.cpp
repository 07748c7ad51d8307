#include "ui/main/shell/Menus.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <filesystem>

#include "engine/MotorTravia.h"
#include "engine/sessions/ControlVivo.h"
#include "foundation/Idioma.h"
#include "platform/files/Archivos.h"
#include "testing/ui/EntornoUI.h"
#include "ui/base/ContextoVentana.h"
#include "ui/main/canvas/VistasLienzos.h"
#include "ui/main/shell/VentanaPrincipal.h"

namespace travia {
namespace {

using pruebas::EntornoUI;
namespace fs = std::filesystem;

// The menus: their entries in order, the application entries reaching the engine and the stubbed desktop,
// Ctrl+, and Ctrl+R from wherever focus is, recording started and stopped with no question.
TEST(Menus, EntradasAtajosYAcciones) {
  // Opening the recordings folder makes it, so it lies in the test's own folder.
  pruebas::CarpetaTemporal tmp("travia-menus");
  const std::string grabaciones = (tmp.ruta() / "grabaciones de prueba").string();
  EntornoUI e([&](Perfil& p) { p.salida.carpetaGrabacion = grabaciones; });
  e.mostrar();
  auto& v = e.ventana();
  auto& m = v.menus();
  QStringList titulos;
  for (auto* a : v.menuBar()->actions()) titulos << a->text();
  EXPECT_EQ(titulos, QStringList({"Quelmara Travia", "Transmisión"}));
  QStringList entradas;
  for (auto* a : m.menuTransmision()->actions()) entradas << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(entradas, QStringList({"Iniciar transmisión", "Iniciar grabación", "-", "Modo estudio",
                                   "Abrir la carpeta de grabaciones"}));
  for (auto* a : m.menuTransmision()->actions()) {
    EXPECT_TRUE(a->isEnabled());
    EXPECT_FALSE(a->isCheckable());
  }

  m.acercaDe()->trigger();
  EXPECT_EQ(e.acercaDe, 1);
  m.carpetaGrabaciones()->trigger();
  ASSERT_EQ(e.rutasAbiertas.size(), 1u);
  EXPECT_EQ(e.rutasAbiertas[0].toStdString(), grabaciones);
  m.modoEstudio()->trigger();
  EXPECT_TRUE(e.motor().perfil().general.modoEstudio);

  // Shortcuts while focus is in the canvas panes.
  auto* lienzos = v.contenido()->findChild<VistasLienzos*>();
  lienzos->setFocusPolicy(Qt::StrongFocus);
  lienzos->setFocus();
  ASSERT_TRUE(EntornoUI::esperar([&] { return lienzos->hasFocus(); }));
  e.motor().modificarPerfil([&](Perfil& p) { p.salida.carpetaGrabacion = (e.carpeta() / "grabaciones").string(); });
  QTest::keyClick(lienzos, Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_TRUE(e.motor().mostrarAjustes());
  e.motor().establecerMostrarAjustes(false);
  ASSERT_TRUE(EntornoUI::esperar([&] { return QApplication::activeModalWidget() == nullptr; }));
  lienzos->setFocus();
  QTest::keyClick(lienzos, Qt::Key_R, Qt::ControlModifier);
  ASSERT_TRUE(e.motor().grabando()) << e.motor().aviso().value_or("");
  ASSERT_TRUE(EntornoUI::esperar([&] { return m.grabacion()->text() == "Detener grabación"; }));
  QTest::keyClick(lienzos, Qt::Key_R, Qt::ControlModifier);
  EXPECT_FALSE(e.motor().grabando());
  EXPECT_TRUE(e.preguntas.empty());
}

// Catches "Abrir la carpeta de grabaciones" doing nothing visible on a desktop with no file browser: the
// operator is told the folder's whole path instead.
TEST(Menus, SinNavegadorDeArchivosDiceDondeEstaLaCarpeta) {
  pruebas::CarpetaTemporal tmp("travia-menus");
  const std::string grabaciones = (tmp.ruta() / "grabaciones de prueba").string();
  EntornoUI e([&](Perfil& p) { p.salida.carpetaGrabacion = grabaciones; });
  e.hayNavegadorArchivos = false;
  e.ventana().menus().carpetaGrabaciones()->trigger();
  ASSERT_EQ(e.rutasAbiertas.size(), 1u);
  ASSERT_EQ(e.preguntas.size(), 1u);
  EXPECT_EQ(e.preguntas[0].titulo, "No se pudo abrir la carpeta");
  EXPECT_TRUE(e.preguntas[0].texto.endsWith("\n" + QString::fromStdString(grabaciones)))
      << e.preguntas[0].texto.toStdString();
}

// Catches "Abrir la carpeta de grabaciones" making the profile's raw path: a relative one became a folder under
// wherever the program was started while recordings went to the videos folder, and an empty one told no path.
// Both open the folder the recordings go to.
TEST(Menus, LaCarpetaQueSeAbreEsLaDeLasGrabaciones) {
  EntornoUI e;
  // The test's own folder is the user's home, so the videos folder is made there.
  const fs::path videos = plataforma::carpetaVideosUsuario();
  ASSERT_EQ(videos.string().rfind(e.carpeta().string(), 0), 0u) << videos;
  for (const char* elegida : {"grabaciones relativas", ""}) {
    SCOPED_TRACE(elegida);
    e.rutasAbiertas.clear();
    e.motor().modificarPerfil([&](Perfil& p) { p.salida.carpetaGrabacion = elegida; });
    e.ventana().menus().carpetaGrabaciones()->trigger();
    ASSERT_EQ(e.rutasAbiertas.size(), 1u);
    EXPECT_EQ(e.rutasAbiertas[0].toStdString(), videos.string());
    EXPECT_TRUE(fs::is_directory(videos));
    EXPECT_TRUE(e.preguntas.empty());
    if (*elegida) {
      EXPECT_FALSE(fs::exists(fs::current_path() / elegida));
      fs::remove(fs::current_path() / elegida);
    }
  }
}

// The menus are built again on every language switch; each shortcut must still belong to one action, or Qt
// finds it ambiguous and fires none.
TEST(Menus, CadaAtajoDisparaUnaVezTrasDosCambiosDeIdioma) {
  int cierresPedidos = 0;
  EntornoUI e;
  e.motor().modificarPerfil([&](Perfil& p) { p.salida.carpetaGrabacion = (e.carpeta() / "grabaciones").string(); });
  e.mostrar();
  auto& v = e.ventana();
  v.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
  v.alPedirCierre = [&] {
    ++cierresPedidos;
    return false;
  };
  for (const auto& [idioma, titulo] :
       {std::pair{IdiomaApp::ingles, "Streaming"}, {IdiomaApp::espanol, "Transmisión"}}) {
    Idioma::compartido().actual(idioma);
    ASSERT_TRUE(EntornoUI::esperar([&] { return v.menus().menuTransmision()->title() == titulo; }));
  }
  EntornoUI::procesar();

  struct Caso {
    const char* nombre;
    QKeySequence atajo;
    std::function<bool()> hecho;
  };
  const Caso casos[] = {
      {"salir", QKeySequence(Qt::CTRL | Qt::Key_Q), [&] { return cierresPedidos == 1; }},
      {"grabar", QKeySequence(Qt::CTRL | Qt::Key_R), [&] { return e.motor().grabando(); }},
      {"ajustes", QKeySequence(Qt::CTRL | Qt::Key_Comma), [&] { return e.motor().mostrarAjustes(); }},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    int disparos = 0;
    std::vector<QMetaObject::Connection> escuchas;
    for (auto* a : v.findChildren<QAction*>()) {
      if (a->shortcut() == caso.atajo)
        escuchas.push_back(QObject::connect(a, &QAction::triggered, [&] { ++disparos; }));
    }
    QTest::keyClick(v.contenido(), caso.atajo[0].key(), caso.atajo[0].keyboardModifiers());
    EXPECT_EQ(disparos, 1);
    EXPECT_TRUE(caso.hecho());
    for (const auto& c : escuchas) QObject::disconnect(c);
  }
  e.contexto().control->detenerGrabacion();
  EXPECT_FALSE(e.motor().grabando());
}

// One real menu pops up and is closed as a person would.
TEST(Menus, ElMenuRealSeAbreYSeCierra) {
  EntornoUI e;
  e.mostrar();
  auto* menu = e.ventana().menus().menuTransmision();
  menu->popup(e.ventana().mapToGlobal(QPoint(20, 20)));
  ASSERT_TRUE(EntornoUI::esperar([] { return QApplication::activePopupWidget() != nullptr; }));
  EXPECT_EQ(QApplication::activePopupWidget(), menu);
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  ASSERT_TRUE(EntornoUI::esperar([] { return QApplication::activePopupWidget() == nullptr; }));
}

}  // namespace
}  // namespace travia

/*
 * Checks the main window's menus by triggering their actions and sending key presses, then reading
 * the outcome from the engine and from what the test environment recorded. The first test runs as
 * one sequence: a later step relies on the state left by the earlier ones, such as settings being
 * closed before the recording shortcut is pressed.
 */
#include "ui/main/Menus.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "engine/MotorTravia.h"
#include "testing/ui/EntornoUI.h"
#include "ui/main/VentanaPrincipal.h"
#include "ui/main/VistasLienzos.h"

namespace travia {
namespace {

using pruebas::EntornoUI;

// The menus: their entries in order, the application entries reaching the engine and the stubbed desktop,
// Ctrl+, and Ctrl+R from wherever focus is, recording started and stopped with no question.
TEST(Menus, EntradasAtajosYAcciones) {
  // The folder name has spaces, so the check on the opened path also shows that it arrives whole.
  EntornoUI e([](Perfil& p) { p.salida.carpetaGrabacion = "/tmp/grabaciones de prueba"; });
  e.mostrar();
  auto& v = e.ventana();
  auto& m = v.menus();
  QStringList titulos;
  for (auto* a : v.menuBar()->actions()) titulos << a->text();
  EXPECT_EQ(titulos, QStringList({"Quelmara Travia", "Transmisión"}));
  QStringList entradas;
  // Separators are written as "-", so their place in the order is compared too.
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
  // An assertion that stops the test, since the next line reads element 0.
  ASSERT_EQ(e.rutasAbiertas.size(), 1u);
  EXPECT_EQ(e.rutasAbiertas[0], "/tmp/grabaciones de prueba");
  m.modoEstudio()->trigger();
  EXPECT_TRUE(e.motor().perfil().general.modoEstudio);

  // Shortcuts while focus is in the canvas panes.
  auto* lienzos = v.contenido()->findChild<VistasLienzos*>();
  lienzos->setFocusPolicy(Qt::StrongFocus);
  lienzos->setFocus();
  // Focus may arrive only after events are processed, so the test waits for it before sending
  // keys.
  ASSERT_TRUE(EntornoUI::esperar([&] { return lienzos->hasFocus(); }));
  // Points recording at the environment's own folder before Ctrl+R starts one.
  e.motor().modificarPerfil([&](Perfil& p) { p.salida.carpetaGrabacion = (e.carpeta() / "grabaciones").string(); });
  QTest::keyClick(lienzos, Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_TRUE(e.motor().mostrarAjustes());
  e.motor().establecerMostrarAjustes(false);
  // A modal window blocks input to the widgets behind it, so the next shortcut has to wait until
  // none is active.
  ASSERT_TRUE(EntornoUI::esperar([&] { return QApplication::activeModalWidget() == nullptr; }));
  lienzos->setFocus();
  QTest::keyClick(lienzos, Qt::Key_R, Qt::ControlModifier);
  // On failure the engine's notice is printed, and the test stops before the second Ctrl+R could
  // start a recording.
  ASSERT_TRUE(e.motor().grabando()) << e.motor().aviso().value_or("");
  // The menu text may follow the engine's state later, hence the wait.
  ASSERT_TRUE(EntornoUI::esperar([&] { return m.grabacion()->text() == "Detener grabación"; }));
  QTest::keyClick(lienzos, Qt::Key_R, Qt::ControlModifier);
  EXPECT_FALSE(e.motor().grabando());
  EXPECT_TRUE(e.preguntas.empty());
}

// One real menu pops up and is closed as a person would.
TEST(Menus, ElMenuRealSeAbreYSeCierra) {
  EntornoUI e;
  e.mostrar();
  auto* menu = e.ventana().menus().menuTransmision();
  // Unlike exec, popup returns at once, which lets the test go on and send the key.
  menu->popup(e.ventana().mapToGlobal(QPoint(20, 20)));
  ASSERT_TRUE(EntornoUI::esperar([] { return QApplication::activePopupWidget() != nullptr; }));
  EXPECT_EQ(QApplication::activePopupWidget(), menu);
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  ASSERT_TRUE(EntornoUI::esperar([] { return QApplication::activePopupWidget() == nullptr; }));
}

}  // namespace
}  // namespace travia

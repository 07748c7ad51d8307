#include "ui/main/shell/VentanaPrincipal.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QPointer>
#include <QTest>

#include "engine/MotorTravia.h"
#include "testing/ui/EntornoUI.h"
#include "ui/main/docks/PanelControles.h"
#include "ui/main/docks/PanelEscenas.h"
#include "ui/main/docks/PanelFuentes.h"
#include "ui/main/docks/PanelMezclador.h"
#include "ui/main/docks/PanelTransiciones.h"
#include "ui/main/shell/DivisorPaneles.h"
#include "ui/main/shell/Hojas.h"
#include "ui/main/shell/Menus.h"

namespace travia {
namespace {

using pruebas::EntornoUI;

// The frame: default and minimum size, the fixed title, the five docks left to right within their widths and
// the dock row at its first-launch height.
TEST(VentanaPrincipal, MarcoConSusCincoPanelesEnOrden) {
  EntornoUI e;
  e.mostrar();
  auto& v = e.ventana();
  EXPECT_EQ(v.size(), QSize(1600, 1000));
  EXPECT_EQ(v.minimumSize(), QSize(1180, 760));
  EXPECT_EQ(v.windowTitle(), "Quelmara Travia");
  EXPECT_EQ(v.filaPaneles()->height(), 270);
  EntornoUI::capturar(&v, "ventana-en-reposo");

  const auto hijos = v.filaPaneles()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_EQ(hijos.size(), 5);
  std::vector<QWidget*> orden(hijos.begin(), hijos.end());
  std::sort(orden.begin(), orden.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
  EXPECT_NE(dynamic_cast<PanelEscenas*>(orden[0]), nullptr);
  EXPECT_NE(dynamic_cast<PanelFuentes*>(orden[1]), nullptr);
  EXPECT_NE(dynamic_cast<PanelMezclador*>(orden[2]), nullptr);
  EXPECT_NE(dynamic_cast<PanelTransiciones*>(orden[3]), nullptr);
  EXPECT_NE(dynamic_cast<PanelControles*>(orden[4]), nullptr);
  // At 1600 wide every fixed dock reaches its maximum and the mixer takes the rest.
  EXPECT_EQ(orden[0]->width(), 230);
  EXPECT_EQ(orden[1]->width(), 340);
  EXPECT_EQ(orden[3]->width(), 190);
  EXPECT_EQ(orden[4]->width(), 200);
  EXPECT_EQ(orden[2]->width(), 1600 - 16 - 4 * 6 - 230 - 340 - 190 - 200);
}

// Sheets open and close from the engine's flags only; a sheet the operator closes writes its flag back.
TEST(VentanaPrincipal, HojasSiguenLasBanderasDelMotor) {
  EntornoUI e;
  e.mostrar();
  auto& motor = e.motor();
  auto& hojas = e.ventana().hojas();

  motor.establecerMostrarAjustes(true);
  ASSERT_TRUE(EntornoUI::esperar([&] { return hojas.ajustes() && hojas.ajustes()->isVisible(); }));
  EXPECT_EQ(hojas.ajustes()->size(), QSize(900, 640));
  EXPECT_EQ(hojas.ajustes()->windowModality(), Qt::WindowModal);
  EntornoUI::capturar(hojas.ajustes(), "hoja-ajustes");
  // Escape in the settings sheet clears the flag.
  QTest::keyClick(hojas.ajustes(), Qt::Key_Escape);
  EXPECT_FALSE(motor.mostrarAjustes());
  ASSERT_TRUE(EntornoUI::esperar([&] { return !hojas.ajustes(); }));

  const Uuid a = Uuid::nuevo(), b = Uuid::nuevo();
  motor.establecerPropiedadesDe(a);
  ASSERT_TRUE(EntornoUI::esperar([&] { return hojas.propiedades() != nullptr; }));
  QDialog* primera = hojas.propiedades();
  EXPECT_EQ(primera->size(), QSize(640, 600));
  // Another source replaces the sheet; nil closes it.
  motor.establecerPropiedadesDe(b);
  ASSERT_TRUE(EntornoUI::esperar([&] { return hojas.propiedades() && hojas.propiedades() != primera; }));
  motor.establecerPropiedadesDe(std::nullopt);
  ASSERT_TRUE(EntornoUI::esperar([&] { return !hojas.propiedades(); }));
  EXPECT_EQ(motor.propiedadesDe(), std::nullopt);

  motor.establecerFiltrosDe(a);
  ASSERT_TRUE(EntornoUI::esperar([&] { return hojas.filtros() != nullptr; }));
  EXPECT_EQ(hojas.filtros()->size(), QSize(860, 600));
  hojas.filtros()->reject();
  EXPECT_EQ(motor.filtrosDe(), std::nullopt);
  ASSERT_TRUE(EntornoUI::esperar([&] { return !hojas.filtros(); }));
}

// The dock row's height: a drag clamps to 170…520 from where it started; a new drag starts from the height
// then in force; the height persists, and a stored value out of range is used as it is until the next drag.
TEST(VentanaPrincipal, DivisorAjustaYGuardaLaAlturaDeLosPaneles) {
  struct Caso {
    double inicio, dy, esperado;
  };
  const Caso casos[] = {{500, -100, 520}, {200, 100, 170}, {270, -30, 300}, {900, 0, 520}};
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << c.inicio << " " << c.dy);
    EXPECT_EQ(DivisorPaneles::altoTrasArrastre(c.inicio, c.dy), c.esperado);
  }

  EntornoUI e;
  e.mostrar();
  auto& v = e.ventana();
  auto* divisor = v.findChild<DivisorPaneles*>();
  ASSERT_NE(divisor, nullptr);
  auto arrastrar = [&](int dy) {
    const QPoint centro = divisor->rect().center();
    QTest::mousePress(divisor, Qt::LeftButton, {}, centro);
    QTest::mouseMove(divisor, centro + QPoint(0, dy / 2));
    QTest::mouseMove(divisor, centro + QPoint(0, dy));
    QTest::mouseRelease(divisor, Qt::LeftButton, {}, centro + QPoint(0, dy));
  };
  arrastrar(-50);
  EXPECT_EQ(v.filaPaneles()->height(), 320);
  arrastrar(-50);  // from 320, not from 270
  EXPECT_EQ(v.filaPaneles()->height(), 370);
  EXPECT_EQ(DivisorPaneles::altoGuardado(), 370);

  DivisorPaneles::guardarAlto(900);
  QPointer<QWidget> viejo = v.centralWidget();
  v.reconstruir();
  // Until its deferred delete the old content stays the window's, so it goes with the window at the latest.
  EXPECT_TRUE(viejo.isNull() || v.isAncestorOf(viejo));
  EXPECT_EQ(v.filaPaneles()->height(), 900);
  arrastrar(10);
  EXPECT_EQ(v.filaPaneles()->height(), 520);
}

}  // namespace
}  // namespace travia

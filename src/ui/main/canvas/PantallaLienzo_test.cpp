#include "ui/main/canvas/PantallaLienzo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>

#include <chrono>
#include <thread>

#include "compositor/ElementoEscena.h"
#include "compositor/LienzoRender.h"
#include "engine/MotorTravia.h"
#include "testing/ui/EntornoUI.h"
#include "ui/base/ContextoVentana.h"
#include "ui/kit/MenuModelo.h"

namespace travia {
namespace {

using pruebas::EntornoUI;
using V = ValorAjuste;
constexpr auto H = Orientacion::horizontal;

// A 1280×720 canvas in a 640×360 view (s = 0.5, pick radius 20 canvas px):
// a locked blue backdrop over the whole canvas, A 400×200 at (100, 100) and
// B 100×100 at (450, 250) on top, over A's bottom-right corner (500, 300).
class PantallaLienzoPrueba : public ::testing::Test {
 protected:
  static constexpr QRgb azul = 0xFF2040C0u;

  static Coleccion coleccion(Uuid& a, Uuid& b) {
    Coleccion c = Coleccion::inicial();
    auto agregar = [&](const std::string& nombre, std::uint32_t color, double ancho, double alto, Punto donde,
                       bool bloqueado) {
      DefinicionFuente f{.tipo = "fuente_color",
                         .nombre = nombre,
                         .ajustes = {{"color", V::color(color)}, {"ancho", V::numero(ancho)}, {"alto", V::numero(alto)}}};
      DefinicionElemento e{.fuente = f.id, .bloqueado = bloqueado, .posicion = donde};
      c.escenas[0].elementos.push_back(e);
      c.fuentes.push_back(std::move(f));
      return e.id;
    };
    agregar("Fondo", azul, 1280, 720, {0, 0}, true);
    a = agregar("A", 0xFFFF0000u, 400, 200, {100, 100}, false);
    b = agregar("B", 0xFF00FF00u, 100, 100, {450, 250}, false);
    return c;
  }

  PantallaLienzoPrueba()
      : entorno_([](Perfil& p) { p.video.horizontal = {1280, 720, 10}; }, coleccion(a_, b_)) {}

  std::unique_ptr<PantallaLienzo> vista(bool editable = true, bool mostrar = true) {
    auto v = std::make_unique<PantallaLienzo>(entorno_.contexto().motor, H, false, editable);
    v->resize(640, 360);
    if (mostrar) {
      v->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(v.get()));
    }
    return v;
  }
  MotorTravia& motor() { return entorno_.motor(); }
  std::optional<Uuid> seleccion() { return motor().seleccion(H); }
  DefinicionElemento definicion(const Uuid& e) { return *motor().definicionElemento(e); }
  std::shared_ptr<ElementoEscena> vivo() { return motor().elementoSeleccionadoRender(H); }
  // A canvas point as a view point.
  static QPoint en(double x, double y) { return QPoint(static_cast<int>(x * 0.5), static_cast<int>(y * 0.5)); }

  Uuid a_, b_;
  EntornoUI entorno_;
};

TEST_F(PantallaLienzoPrueba, ClicEligeArrastraYGuardaAlSoltar) {
  auto v = vista();
  motor().establecerLienzoEditado(Orientacion::vertical);
  QTest::mouseClick(v.get(), Qt::LeftButton, {}, en(300, 200));
  EXPECT_EQ(seleccion(), a_);
  EXPECT_EQ(motor().lienzoEditado(), H);

  // A click on empty canvas (only the locked backdrop there) clears the selection.
  QTest::mouseClick(v.get(), Qt::LeftButton, {}, en(1200, 600));
  EXPECT_EQ(seleccion(), std::nullopt);

  // One click-and-drag selects and moves; the document changes only at mouse-up.
  QTest::mousePress(v.get(), Qt::LeftButton, {}, en(300, 200));
  QTest::mouseMove(v.get(), en(340, 260));
  EXPECT_EQ(vivo()->posicion, (Punto{140, 160}));
  EXPECT_EQ(definicion(a_).posicion, (Punto{100, 100}));
  QTest::mouseRelease(v.get(), Qt::LeftButton, {}, en(340, 260));
  EXPECT_EQ(definicion(a_).posicion, (Punto{140, 160}));

  // A click without movement still writes the live transform back.
  Compositor::modificar([&] { vivo()->posicion = {111, 113}; });
  QTest::mouseClick(v.get(), Qt::LeftButton, {}, en(300, 250));
  EXPECT_EQ(seleccion(), a_);
  EXPECT_EQ(definicion(a_).posicion, (Punto{111, 113}));
}

// A picture's size is known only once it is decoded, after its new item was selected and outlined: the outline
// grows to the picture then, with nothing else changing.
TEST_F(PantallaLienzoPrueba, ElContornoDeUnaImagenNuevaLlegaASuTamano) {
  auto v = vista();
  const auto ruta = entorno_.carpeta() / "foto.png";
  QImage foto(200, 100, QImage::Format_ARGB32);
  foto.fill(QColor(255, 255, 0));
  ASSERT_TRUE(foto.save(QString::fromStdString(ruta.string())));
  const auto fuente = motor().agregarFuente("imagen", std::nullopt, std::nullopt, H);
  ASSERT_TRUE(fuente.has_value());
  motor().actualizarFuente(*fuente, [&](DefinicionFuente& d) { d.ajustes["archivo"] = V::texto(ruta.string()); });
  auto pixel = [&](double x, double y) {
    const QPoint p = en(x, y);
    return v->grab().toImage().pixel(p.x(), p.y());
  };
  ASSERT_TRUE(EntornoUI::esperar([&] { return pixel(100, 50) == qRgb(255, 255, 0); }));
  // The handle on the picture's far corner.
  EXPECT_TRUE(EntornoUI::esperar([&] { return pixel(200, 100) == QColor::fromRgbF(0.95F, 0.25F, 0.25F).rgb(); }));
}

TEST_F(PantallaLienzoPrueba, LasAsasVanAntesQueElClicYUnBloqueadoNoSeArrastra) {
  auto v = vista();
  motor().establecerSeleccion(H, a_);
  // A's bottom-right corner lies under B; the handle still grabs A and resizes it.
  QTest::mousePress(v.get(), Qt::LeftButton, {}, en(500, 300));
  QTest::mouseMove(v.get(), en(600, 300));
  QTest::mouseRelease(v.get(), Qt::LeftButton, {}, en(600, 300));
  EXPECT_EQ(seleccion(), a_);
  EXPECT_DOUBLE_EQ(definicion(a_).escala.ancho, 1.25);
  EXPECT_DOUBLE_EQ(definicion(a_).escala.alto, 1.25);

  // Locked and selected (as from the sources dock): its handle does nothing
  // and a click on it goes to the hit test, which skips it.
  motor().actualizarElemento(a_, [](DefinicionElemento& d) {
    d.bloqueado = true;
    d.escala = {1, 1};
  });
  EntornoUI::procesar();
  motor().establecerSeleccion(H, a_);
  QTest::mousePress(v.get(), Qt::LeftButton, {}, en(100, 100));
  QTest::mouseMove(v.get(), en(300, 300));
  QTest::mouseRelease(v.get(), Qt::LeftButton, {}, en(300, 300));
  EXPECT_EQ(seleccion(), std::nullopt);
  EXPECT_EQ(definicion(a_).posicion, (Punto{100, 100}));
  EXPECT_EQ(definicion(a_).escala, (Tamano{1, 1}));
}

TEST_F(PantallaLienzoPrueba, TeclasEmpujanYBorranTambienSinEdicion) {
  auto v = vista(false);
  motor().establecerSeleccion(H, a_);
  // Read-only: the mouse changes nothing, but the keys act on the selection.
  QTest::mouseClick(v.get(), Qt::LeftButton, {}, en(1200, 600));
  EXPECT_EQ(seleccion(), a_);
  QTest::keyClick(v.get(), Qt::Key_Right);
  QTest::keyClick(v.get(), Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(v.get(), Qt::Key_Up);
  EXPECT_EQ(definicion(a_).posicion, (Punto{101, 109}));
  QTest::keyClick(v.get(), Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(definicion(a_).posicion, (Punto{91, 109}));
  // Other keys go on to the parent.
  QKeyEvent otra(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(v.get(), &otra);
  EXPECT_FALSE(otra.isAccepted());
  QTest::keyClick(v.get(), Qt::Key_Delete);
  EXPECT_FALSE(motor().definicionElemento(a_));
  motor().establecerSeleccion(H, b_);
  QTest::keyClick(v.get(), Qt::Key_Backspace);
  EXPECT_FALSE(motor().definicionElemento(b_));
}

TEST_F(PantallaLienzoPrueba, SinMotorEsNegraIgnoraElRatonYSeTragaLasTeclas) {
  PantallaLienzo v({}, H, false, true);
  v.resize(64, 36);
  v.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
  QTest::mouseClick(&v, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mousePress(&v, Qt::RightButton, {}, QPoint(10, 10));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  QKeyEvent tecla(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(&v, &tecla);
  EXPECT_TRUE(tecla.isAccepted());
  EXPECT_EQ(v.grab().toImage().pixel(32, 18), qRgb(0, 0, 0));
}

TEST_F(PantallaLienzoPrueba, MuestraElCuadroMasNuevoYSoltarloAlDestruirse) {
  const auto& lienzo = motor().compositor().lienzo(H);
  const auto antes = lienzo->suscriptores();
  auto v = vista();
  EXPECT_EQ(lienzo->suscriptores(), antes + 1);
  // The canvas centre is the blue backdrop.
  ASSERT_TRUE(EntornoUI::esperar([&] { return v->grab().toImage().pixel(320, 180) == azul; }));
  // A busy main thread: frames replace each other instead of piling up, so
  // the pool never runs dry.
  const auto sinBuffer = lienzo->estadisticas().cuadrosSinBuffer;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LE(v->cuadrosRetenidos(), 2);
  EntornoUI::procesar();
  EXPECT_LE(v->cuadrosRetenidos(), 2);
  EXPECT_EQ(lienzo->estadisticas().cuadrosSinBuffer, sinBuffer);
  v.reset();
  EXPECT_EQ(lienzo->suscriptores(), antes);
}

// Catches a frame's wake-up that goes through Qt's event queue, whose lock the main thread holds while it posts
// or drains events: the render thread must hand frames over and go on while the main thread is busy, and the
// view must still paint the newest one once it is free.
TEST_F(PantallaLienzoPrueba, ElRenderSigueConElHiloPrincipalOcupadoYLaVistaPintaAlVolver) {
  auto v = vista();
  ASSERT_TRUE(EntornoUI::esperar([&] { return v->grab().toImage().pixel(320, 180) == azul; }));
  struct ContarPostados : QObject {
    int llamadas = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::MetaCall) ++llamadas;
      return false;
    }
  } postados;
  v->installEventFilter(&postados);

  // The main thread stops pumping: A moves over the centre, and the render thread renders and hands over
  // several frames showing it, each deposit returning without the main thread.
  motor().establecerSeleccion(H, a_);
  Compositor::modificar([&] { vivo()->posicion = {500, 300}; });
  const auto& lienzo = motor().compositor().lienzo(H);
  const auto desde = lienzo->estadisticas().cuadrosRenderizados;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (lienzo->estadisticas().cuadrosRenderizados < desde + 3 && std::chrono::steady_clock::now() < limite) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GE(lienzo->estadisticas().cuadrosRenderizados, desde + 3) << "the render thread waited for the main thread";
  EXPECT_EQ(v->cuadrosRetenidos(), 2);

  // Free again, the view paints the newest frame, woken without a single event posted to it.
  EXPECT_TRUE(EntornoUI::esperar([&] { return v->grab().toImage().pixel(320, 180) == qRgb(255, 0, 0); }));
  EXPECT_EQ(postados.llamadas, 0);
  v->removeEventFilter(&postados);
}

TEST_F(PantallaLienzoPrueba, ElMenuDelElementoSaleDelModelo) {
  auto v = vista();
  QTest::mousePress(v.get(), Qt::RightButton, {}, en(300, 200));
  EXPECT_EQ(seleccion(), a_);
  ASSERT_TRUE(EntornoUI::esperar([] { return QApplication::activePopupWidget() != nullptr; }));
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(menu->actions().isEmpty());
  menu->close();
  QTest::mouseRelease(v.get(), Qt::RightButton, {}, en(300, 200));

  // The tree as a Qt menu: separators, submenus, and actions that run their callback.
  int llamadas = 0;
  QMenu modelo;
  llenarMenu(modelo, {EntradaMenu::item("Uno", [&] { ++llamadas; }), EntradaMenu::separacion(),
                      EntradaMenu::grupo("Más", {EntradaMenu::item("Dos", [&] { llamadas += 10; })})});
  const auto acciones = modelo.actions();
  ASSERT_EQ(acciones.size(), 3);
  EXPECT_TRUE(acciones[1]->isSeparator());
  ASSERT_NE(acciones[2]->menu(), nullptr);
  acciones[0]->trigger();
  acciones[2]->menu()->actions()[0]->trigger();
  EXPECT_EQ(llamadas, 11);
}

}  // namespace
}  // namespace travia

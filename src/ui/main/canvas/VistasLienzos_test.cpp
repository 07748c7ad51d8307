/*
 * Checks the canvas row against a real engine and window: the width formula, live pictures in both
 * panes, studio mode, what happens when the edited pane is hidden, and how titles shrink. Apart
 * from the width formula, each case builds its own EntornoUI, drives it by clicks or profile
 * changes, and polls with esperar where the interface follows the engine or the renderer with a
 * delay.
 */
#include "ui/main/canvas/VistasLienzos.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>

#include "compositor/LienzoRender.h"
#include "engine/MotorTravia.h"
#include "testing/ui/EntornoUI.h"
#include "ui/kit/Panel.h"
#include "ui/kit/RotuloEncogible.h"
#include "ui/main/canvas/MarcoLienzo.h"
#include "ui/main/canvas/PantallaLienzo.h"
#include "ui/main/docks/PanelEscenas.h"
#include "ui/main/docks/PanelFuentes.h"
#include "ui/main/shell/Cabecera.h"
#include "ui/main/shell/VentanaPrincipal.h"

namespace travia {
namespace {

using pruebas::EntornoUI;
using V = ValorAjuste;
constexpr auto H = Orientacion::horizontal;
constexpr auto VE = Orientacion::vertical;

TEST(VistasLienzos, AnchoDelPanelVertical) {
  struct Caso {
    double ancho, alto, esperado;
  };
  // One case for each bound. The height decides the first: 470 × 9/16 = 264.375, under 420. In the
  // second, 770 × 9/16 = 433.125 is cut to 28 % of 1000 = 280. In the third, 270 × 9/16 = 151.875
  // is raised to 160.
  for (const auto& c : {Caso{1500, 500, 264.375}, Caso{1000, 800, 280}, Caso{1200, 300, 160}}) {
    EXPECT_DOUBLE_EQ(VistasLienzos::anchoVertical(c.ancho, c.alto), c.esperado) << c.ancho << "×" << c.alto;
  }
}

// Each canvas's scene covered by one colour.
Coleccion coloreada() {
  // Relies on the initial collection holding at least two scenes, the first shown by the
  // horizontal canvas and the second by the vertical one.
  Coleccion c = Coleccion::inicial();
  for (std::size_t i = 0; i < 2; ++i) {
    // At 2000 × 2000 the colour covers the centre of either canvas, which is the pixel the tests
    // read. The source's name tells the docks' rows apart later.
    DefinicionFuente f{.tipo = "fuente_color",
                       .nombre = i == 0 ? "Horizontal" : "Vertical",
                       .ajustes = {{"color", V::color(i == 0 ? 0xFFC02010u : 0xFF10C020u)},
                                   {"ancho", V::numero(2000)},
                                   {"alto", V::numero(2000)}}};
    // The element takes the source's id before the source is moved into the collection on the next
    // line.
    c.escenas[i].elementos.push_back(DefinicionElemento{.fuente = f.id});
    c.fuentes.push_back(std::move(f));
  }
  return c;
}

// Grabs the widget as painted and reads its middle pixel, so a match proves the frame went all the
// way from the compositor to the screen.
QRgb centro(PantallaLienzo* p) {
  const QImage i = p->grab().toImage();
  return i.pixel(i.width() / 2, i.height() / 2);
}

TEST(VistasLienzos, PanelesEnVivoModoEstudioYLienzoEditado) {
  EntornoUI e({}, coloreada());
  e.ventana().resize(1400, 900);
  e.mostrar();
  auto* fila = e.ventana().findChild<VistasLienzos*>();
  ASSERT_NE(fila, nullptr);
  auto* h = fila->horizontal();
  auto* v = fila->vertical();
  ASSERT_TRUE(v->isVisible());
  // The same formula and rounding as the widget's own resize handling, applied to the row's real
  // size after layout.
  EXPECT_EQ(v->width(), static_cast<int>(std::lround(VistasLienzos::anchoVertical(fila->width(), fila->height()))));
  EXPECT_EQ(h->titulo()->text(), QStringLiteral("Lienzo horizontal · 320×180 · 10 fps"));
  EXPECT_FALSE(h->botonTransicion()->isVisible());
  ASSERT_EQ(h->pantallas().size(), 1U);
  // Frames arrive some time after the window shows, so the colour is polled for. The two values
  // differ, so swapped canvases would fail.
  EXPECT_TRUE(EntornoUI::esperar([&] { return centro(h->pantallas()[0]) == 0xFFC02010u; }));
  EXPECT_TRUE(EntornoUI::esperar([&] { return centro(v->pantallas()[0]) == 0xFF10C020u; }));

  // A click anywhere on a pane makes its canvas the edited one.
  QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(v->width() / 2, 8));
  EXPECT_EQ(e.motor().lienzoEditado(), VE);

  // Hidden, the vertical pane's view leaves its canvas.
  auto& lienzoV = *e.motor().compositor().lienzo(VE);
  // The subscriber count shows whether a view is attached to the canvas: one while the pane is
  // visible, none once it hides.
  EXPECT_EQ(lienzoV.suscriptores(), 1U);
  e.motor().modificarPerfil([](Perfil& p) { p.general.mostrarVertical = false; });
  ASSERT_TRUE(EntornoUI::esperar([&] { return !v->isVisible(); }));
  EXPECT_EQ(lienzoV.suscriptores(), 0U);

  // Studio mode: the editable preview beside the read-only program, and a working "Transición".
  auto& lienzoH = *e.motor().compositor().lienzo(H);
  e.motor().alternarModoEstudio();
  ASSERT_TRUE(EntornoUI::esperar([&] { return h->pantallas().size() == 2; }));
  // A copy taken after the second view exists; the order matters, preview first and program
  // second.
  const auto pantallas = h->pantallas();
  EXPECT_TRUE(pantallas[0]->vistaPrevia());
  EXPECT_TRUE(pantallas[0]->editable());
  EXPECT_FALSE(pantallas[1]->vistaPrevia());
  EXPECT_FALSE(pantallas[1]->editable());
  QStringList etiquetas;
  for (auto* l : h->findChildren<Etiqueta*>()) etiquetas << l->text();
  EXPECT_EQ(etiquetas, (QStringList{"VISTA PREVIA", "PROGRAMA"}));
  EXPECT_TRUE(EntornoUI::esperar([&] { return pantallas[0]->conectada() && pantallas[1]->conectada(); }));
  EXPECT_EQ(lienzoH.suscriptores(), 2U);
  // Studio mode must not attach anything to the vertical canvas, whose pane is still hidden.
  EXPECT_EQ(lienzoV.suscriptores(), 0U);
  ASSERT_TRUE(h->botonTransicion()->isVisible());
  EXPECT_EQ(h->botonTransicion()->text(), QStringLiteral("Transición"));
  // In studio mode a new scene does not go to the program by itself: the current scene stays
  // another one until the transition button is clicked.
  const auto nueva = e.motor().agregarEscena(H);
  EXPECT_NE(e.motor().escenaActual(H), nueva);
  QTest::mouseClick(h->botonTransicion(), Qt::LeftButton);
  EXPECT_EQ(e.motor().escenaActual(H), nueva);

  // Out of studio mode again: one view, the program's, and no button.
  e.motor().alternarModoEstudio();
  ASSERT_TRUE(EntornoUI::esperar([&] { return h->pantallas().size() == 1; }));
  EXPECT_FALSE(h->pantallas()[0]->vistaPrevia());
  EXPECT_TRUE(EntornoUI::esperar([&] { return h->pantallas()[0]->conectada(); }));
  EXPECT_FALSE(h->botonTransicion()->isVisible());
  // Back from two to one, so the preview's subscription went away with its view.
  EXPECT_EQ(lienzoH.suscriptores(), 1U);
}

// Hiding the vertical pane while its canvas is the edited one, by the header's toggle or by turning the
// vertical canvas off, hands the docks to the horizontal canvas (catches docks left on a canvas nobody sees).
TEST(VistasLienzos, OcultarElLienzoEditadoLlevaLosPanelesAlHorizontal) {
  // Each case names one way of hiding the pane; the name goes into the failure trace.
  struct Caso {
    const char* como;
    std::function<void(EntornoUI&)> ocultar;
  };
  for (const Caso& c :
       {Caso{"interruptor de la cabecera",
             [](EntornoUI& e) { QTest::mouseClick(e.ventana().findChild<Cabecera*>()->vertical(), Qt::LeftButton); }},
        Caso{"lienzo vertical apagado",
             [](EntornoUI& e) { e.motor().modificarPerfil([](Perfil& p) { p.video.verticalActivo = false; }); }}}) {
    SCOPED_TRACE(c.como);
    EntornoUI e({}, coloreada());
    e.ventana().resize(1400, 900);
    e.mostrar();
    auto* v = e.ventana().findChild<VistasLienzos*>()->vertical();
    auto* escenas = e.ventana().findChild<PanelEscenas*>();
    auto* fuentes = e.ventana().findChild<PanelFuentes*>();
    QTest::mouseClick(v, Qt::LeftButton, {}, QPoint(v->width() / 2, 8));
    // Waits until the scenes dock has really followed the click to the vertical canvas; otherwise
    // the later change back to horizontal would prove nothing.
    ASSERT_TRUE(EntornoUI::esperar([&] { return escenas->cabecera()->text() == "ESCENAS · VERTICAL"; }));

    c.ocultar(e);
    ASSERT_TRUE(EntornoUI::esperar([&] { return !v->isVisible(); }));
    EXPECT_TRUE(EntornoUI::esperar([&] { return escenas->cabecera()->text() == "ESCENAS · HORIZONTAL"; }))
        << escenas->cabecera()->text().toStdString();
    EXPECT_EQ(e.motor().lienzoEditado(), H);
    // The sources dock must have followed too: its only row is the source that coloreada put in
    // the horizontal scene.
    ASSERT_TRUE(EntornoUI::esperar([&] { return fuentes->filas().size() == 1; }));
    EXPECT_EQ(fuentes->filas()[0]->nombre()->text(), "Horizontal");
  }
}

// In studio mode the narrow vertical pane also holds the "Transición" button: at the window's first size
// both titles are still whole, and in the smallest window the vertical one is cut with an ellipsis, never
// clipped mid-letter.
TEST(VistasLienzos, TitulosDeLosPanelesEnModoEstudio) {
  // Studio mode is on in the starting profile, so the panes are built with their transition
  // buttons already needed.
  EntornoUI e([](Perfil& p) {
    p.video.horizontal = {1280, 720, 30};
    p.video.vertical = {720, 1280, 30};
    p.general.modoEstudio = true;
  });
  e.mostrar();
  auto* fila = e.ventana().findChild<VistasLienzos*>();
  ASSERT_NE(fila, nullptr);
  // The roomy size comes first, then the small one, in the same window, so the titles also have to
  // shrink on a live resize.
  for (const QSize tamano : {QSize(1600, 1000), QSize(1180, 760)}) {
    SCOPED_TRACE(tamano.width());
    e.ventana().resize(tamano);
    // Lets the resize and the new layout take effect before the titles are measured.
    EntornoUI::procesar();
    for (MarcoLienzo* marco : {fila->horizontal(), fila->vertical()}) {
      ASSERT_TRUE(marco->botonTransicion()->isVisible());
      const RotuloEncogible* t = marco->titulo();
      // The label keeps its full text and exposes separately what it paints, so comparing the two
      // tells whether it was shortened. 0x2026 is the ellipsis character.
      const bool entero = t->textoMostrado() == t->text();
      EXPECT_TRUE(entero || t->textoMostrado().endsWith(QChar(0x2026))) << t->textoMostrado().toStdString();
      // Measured in the font actually used for painting, the shown text must fit the label's inner
      // width; this is what catches clipping.
      EXPECT_LE(QFontMetrics(t->letraMostrada()).horizontalAdvance(t->textoMostrado()), t->contentsRect().width());
      if (tamano.width() == 1600) {
        EXPECT_TRUE(entero) << t->textoMostrado().toStdString();
      }
    }
  }
  EntornoUI::capturar(&e.ventana(), "modo-estudio");
}

}  // namespace
}  // namespace travia

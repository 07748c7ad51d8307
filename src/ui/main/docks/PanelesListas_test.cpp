#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "compositor/transitions/CatalogoTransiciones.h"
#include "engine/MotorTravia.h"
#include "testing/ui/EntornoUI.h"
#include "ui/base/ContextoVentana.h"
#include "ui/base/PuenteMotor.h"
#include "ui/kit/BotonesLista.h"
#include "ui/kit/CampoNumero.h"
#include "ui/kit/Paleta.h"
#include "ui/main/docks/MenuAgregarFuente.h"
#include "ui/main/docks/PanelEscenas.h"
#include "ui/main/docks/PanelFuentes.h"
#include "ui/main/docks/PanelTransiciones.h"
#include "ui/main/shell/VentanaPrincipal.h"

namespace travia {
namespace {

using pruebas::EntornoUI;

// Two horizontal scenes, A and B, and one vertical; A shows the colour source "Fondo" under the text "Titulo".
struct Muestra {
  Coleccion c;
  Uuid a, b, v, fondo, titulo, elFondo, elTitulo;
  Muestra() {
    DefinicionFuente f{.tipo = "fuente_color", .nombre = "Fondo"};
    DefinicionFuente t{.tipo = "texto", .nombre = "Titulo"};
    DefinicionEscena ea{.nombre = "A", .lienzo = Orientacion::horizontal};
    ea.elementos.push_back({.fuente = f.id});
    ea.elementos.push_back({.fuente = t.id});
    DefinicionEscena eb{.nombre = "B", .lienzo = Orientacion::horizontal};
    DefinicionEscena ev{.nombre = "V", .lienzo = Orientacion::vertical};
    a = ea.id, b = eb.id, v = ev.id, fondo = f.id, titulo = t.id;
    elFondo = ea.elementos[0].id, elTitulo = ea.elementos[1].id;
    c.fuentes = {f, t};
    c.escenas = {ea, eb, ev};
    c.escenaActual[std::string(textoDe(Orientacion::horizontal))] = a;
    c.escenaActual[std::string(textoDe(Orientacion::vertical))] = v;
  }
};

// Shows the window once the engine has built the sample's scenes live, which a scene choice needs.
void mostrarListo(EntornoUI& e, const Muestra& m) {
  e.mostrar();
  ASSERT_TRUE(EntornoUI::esperar([&] { return e.motor().vivos().escenas.contains(m.b); }));
}

template <class P>
P* panel(EntornoUI& e) {
  auto* p = e.ventana().findChild<P*>();
  EXPECT_NE(p, nullptr);
  return p;
}

std::vector<QString> nombresEscenas(PanelEscenas* p) {
  std::vector<QString> r;
  for (auto* f : p->filas()) r.push_back(f->nombre()->text());
  return r;
}
std::vector<QString> nombresFuentes(PanelFuentes* p) {
  std::vector<QString> r;
  for (auto* f : p->filas()) r.push_back(f->nombre()->text());
  return r;
}
QAction* accion(QMenu* m, const QString& titulo) {
  for (QAction* a : m->actions()) {
    if (a->text() == titulo) return a;
  }
  return nullptr;
}
std::vector<QString> titulos(QMenu* m) {
  std::vector<QString> r;
  for (QAction* a : m->actions()) r.push_back(a->isSeparator() ? QStringLiteral("—") : a->text());
  return r;
}

// Add names across both canvases, the program highlight, the last-scene warning, the move bounds, the studio
// preview highlight with the PROGRAMA marker, and the header following the edited canvas.
TEST(PanelEscenas, OperacionesDeEscenas) {
  Muestra m;
  EntornoUI e({}, m.c);
  mostrarListo(e, m);
  auto* p = panel<PanelEscenas>(e);
  auto& motor = e.motor();
  EXPECT_EQ(p->cabecera()->text(), "ESCENAS · HORIZONTAL");
  EXPECT_EQ(nombresEscenas(p), (std::vector<QString>{"A", "B"}));
  EXPECT_TRUE(p->filas()[0]->resaltada());
  EXPECT_FALSE(p->filas()[0]->programa()->isVisible());

  p->botones()->agregar()->click();
  p->botones()->agregar()->click();
  ASSERT_TRUE(EntornoUI::esperar([&] { return p->filas().size() == 4; }));
  EXPECT_EQ(nombresEscenas(p), (std::vector<QString>{"A", "B", "Escena", "Escena 2"}));
  // The new scene is chosen: it is on program and highlighted.
  EXPECT_TRUE(p->filas()[3]->resaltada());
  // Up moves the edited scene one place; at the top it stays.
  p->botones()->subir()->click();
  ASSERT_TRUE(EntornoUI::esperar([&] { return nombresEscenas(p)[2] == "Escena 2"; }));
  EXPECT_EQ(nombresEscenas(p), (std::vector<QString>{"A", "B", "Escena 2", "Escena"}));
  QTest::mouseClick(p->filas()[0], Qt::LeftButton);
  EXPECT_EQ(motor.escenaActual(Orientacion::horizontal), m.a);
  p->botones()->subir()->click();
  EXPECT_EQ(nombresEscenas(p)[0], "A");

  // The vertical canvas's only scene cannot go.
  motor.establecerLienzoEditado(Orientacion::vertical);
  ASSERT_TRUE(EntornoUI::esperar([&] { return p->cabecera()->text() == "ESCENAS · VERTICAL"; }));
  EXPECT_EQ(nombresEscenas(p), (std::vector<QString>{"V"}));
  p->botones()->quitar()->click();
  EXPECT_EQ(nombresEscenas(p), (std::vector<QString>{"V"}));
  EXPECT_EQ(motor.aviso(), "Cada lienzo necesita al menos una escena");

  // Studio mode: a click puts B in preview, highlighted; A stays on program with its marker.
  motor.establecerLienzoEditado(Orientacion::horizontal);
  motor.alternarModoEstudio();
  ASSERT_TRUE(EntornoUI::esperar([&] { return nombresEscenas(p).size() == 4; }));
  QTest::mouseClick(p->filas()[1], Qt::LeftButton);
  ASSERT_TRUE(EntornoUI::esperar([&] { return p->filas()[1]->resaltada(); }));
  EXPECT_FALSE(p->filas()[0]->resaltada());
  EXPECT_TRUE(p->filas()[0]->programa()->isVisible());
  EXPECT_FALSE(p->filas()[1]->programa()->isVisible());
  EXPECT_EQ(motor.escenaActual(Orientacion::horizontal), m.a);
  // A scene both in preview and on program: the marker, on the highlight's blue, keeps a red of its own
  // behind its letters.
  QTest::mouseClick(p->filas()[0], Qt::LeftButton);
  ASSERT_TRUE(EntornoUI::esperar([&] { return p->filas()[0]->resaltada(); }));
  QLabel* marca = p->filas()[0]->programa();
  ASSERT_TRUE(marca->isVisible());
  EXPECT_EQ(marca->grab().toImage().pixel(1, 1), Paleta::rojo().rgb());
  EXPECT_EQ(marca->palette().color(QPalette::WindowText), QColor(Qt::white));
  QTest::mouseClick(p->filas()[1], Qt::LeftButton);
  ASSERT_TRUE(EntornoUI::esperar([&] { return p->filas()[1]->resaltada(); }));
  EXPECT_EQ(marca->palette().color(QPalette::WindowText), Paleta::rojo());
  EntornoUI::capturar(p, "escenas-modo-estudio");
}

// A double click chooses the scene, then opens the rename field with its name; the rename survives the
// engine's refreshes (the live beat, another scene's change); Return with an empty text keeps the old name.
TEST(PanelEscenas, RenombrarSobreviveALosRefrescos) {
  Muestra m;
  EntornoUI e({}, m.c);
  mostrarListo(e, m);
  auto* p = panel<PanelEscenas>(e);
  auto& motor = e.motor();
  FilaEscena* b = p->filas()[1];
  // A real double click is a press, a release and then the double click (QTest sends the last alone).
  QTest::mouseClick(b, Qt::LeftButton);
  QTest::mouseDClick(b, Qt::LeftButton);
  EXPECT_EQ(motor.escenaActual(Orientacion::horizontal), m.b);
  ASSERT_TRUE(b->campo()->isVisible());
  EXPECT_EQ(b->campo()->text(), "B");
  // The name comes selected; the cursor goes to its end so the typing adds to it.
  QTest::keyClick(b->campo(), Qt::Key_End);
  QTest::keyClicks(b->campo(), " nueva");

  motor.renombrarEscena(m.a, "A2");
  emit e.contexto().puente->cambiado(Aspectos::tic | Aspectos::coleccion | Aspectos::perfil, 0);
  ASSERT_TRUE(EntornoUI::esperar([&] { return p->filas()[0]->nombre()->text() == "A2"; }));
  EntornoUI::procesar();
  EXPECT_EQ(p->filas()[1], b);
  EXPECT_TRUE(b->campo()->isVisible());
  EXPECT_EQ(b->campo()->text(), "B nueva");
  QTest::keyClick(b->campo(), Qt::Key_Return);
  EXPECT_FALSE(b->campo()->isVisible());
  ASSERT_TRUE(EntornoUI::esperar([&] { return b->nombre()->text() == "B nueva"; }));

  // Through the menu, emptied: the engine keeps the old name.
  accion(b->crearMenu(), "Renombrar")->trigger();
  b->campo()->clear();
  emit b->campo()->textEdited(QString());
  QTest::keyClick(b->campo(), Qt::Key_Return);
  EntornoUI::procesar();
  EXPECT_EQ(b->nombre()->text(), "B nueva");

  // "Duplicar" appends a copy and chooses nothing.
  accion(b->crearMenu(), "Duplicar")->trigger();
  ASSERT_TRUE(EntornoUI::esperar([&] { return p->filas().size() == 3; }));
  EXPECT_EQ(p->filas()[2]->nombre()->text(), "B nueva (copia)");
  EXPECT_EQ(motor.escenaActual(Orientacion::horizontal), m.b);
}

// The list is the edited scene's elements topmost first; up means drawn later; eye and lock write the
// definitions; a rename to an empty text is stored; removing the last element of a source removes it.
TEST(PanelFuentes, ElementosDeLaEscenaEditada) {
  Muestra m;
  EntornoUI e({}, m.c);
  mostrarListo(e, m);
  auto* p = panel<PanelFuentes>(e);
  auto& motor = e.motor();
  EXPECT_EQ(nombresFuentes(p), (std::vector<QString>{"Titulo", "Fondo"}));
  EXPECT_FALSE(p->pista()->isVisible());
  EXPECT_EQ(p->filas()[1]->claveIcono(), "paintpalette");

  QTest::mouseClick(p->filas()[1], Qt::LeftButton);
  EXPECT_EQ(motor.seleccion(Orientacion::horizontal), m.elFondo);
  ASSERT_TRUE(EntornoUI::esperar([&] { return p->filas()[1]->resaltada(); }));
  p->botones()->subir()->click();
  ASSERT_TRUE(EntornoUI::esperar([&] { return nombresFuentes(p)[0] == "Fondo"; }));
  EXPECT_EQ(nombresFuentes(p), (std::vector<QString>{"Fondo", "Titulo"}));
  p->botones()->subir()->click();
  EXPECT_EQ(nombresFuentes(p), (std::vector<QString>{"Fondo", "Titulo"}));

  FilaFuente* fondo = p->filas()[0];
  fondo->visible()->click();
  fondo->bloqueo()->click();
  const auto d = motor.definicionElemento(m.elFondo);
  EXPECT_FALSE(d->visible);
  EXPECT_TRUE(d->bloqueado);
  ASSERT_TRUE(EntornoUI::esperar([&] { return accion(fondo->crearMenu(), "Mostrar") != nullptr; }));

  // Properties from the gear and a double click; filters from the menu.
  p->botones()->propiedades()->click();
  EXPECT_EQ(motor.propiedadesDe(), m.fondo);
  motor.establecerPropiedadesDe(std::nullopt);
  accion(fondo->crearMenu(), "Filtros…")->trigger();
  EXPECT_EQ(motor.filtrosDe(), m.fondo);
  motor.establecerFiltrosDe(std::nullopt);

  accion(fondo->crearMenu(), "Renombrar")->trigger();
  fondo->campo()->clear();
  emit fondo->campo()->textEdited(QString());
  QTest::keyClick(fondo->campo(), Qt::Key_Return);
  const auto& fuentes = motor.coleccion().fuentes;
  EXPECT_EQ(std::find_if(fuentes.begin(), fuentes.end(), [&](auto& f) { return f.id == m.fondo; })->nombre, "");

  accion(fondo->crearMenu(), "Quitar")->trigger();
  ASSERT_TRUE(EntornoUI::esperar([&] { return p->filas().size() == 1; }));
  EXPECT_TRUE(std::none_of(motor.coleccion().fuentes.begin(), motor.coleccion().fuentes.end(),
                           [&](auto& f) { return f.id == m.fondo; }));
  p->filas()[0]->crearMenu()->actions().back()->trigger();
  ASSERT_TRUE(EntornoUI::esperar([&] { return p->filas().empty(); }));
  EXPECT_TRUE(p->pista()->isVisible());
}

// "Renombrar" chosen in a row's real context menu leaves the keyboard in the rename field with the name
// selected, so what the operator types at once replaces it, for scenes and sources alike (catches a field
// that only takes typing after a click).
TEST(PanelesListas, RenombrarDesdeElMenuTomaElTeclado) {
  Muestra m;
  EntornoUI e({}, m.c);
  mostrarListo(e, m);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&e.ventana()));
  auto* escenas = panel<PanelEscenas>(e);
  auto* fuentes = panel<PanelFuentes>(e);
  ASSERT_TRUE(EntornoUI::esperar([&] { return fuentes->filas().size() == 2; }));
  FilaEscena* b = escenas->filas()[1];
  const auto filasFuentes = fuentes->filas();
  FilaFuente* fondo = *std::find_if(filasFuentes.begin(), filasFuentes.end(),
                                    [](FilaFuente* f) { return f->nombre()->text() == "Fondo"; });
  struct Caso {
    const char* lista;
    QWidget* fila;
    QLineEdit* campo;
    const char* nombre;
    std::function<QString()> mostrado;
  };
  for (const Caso& c : {Caso{"escenas", b, b->campo(), "B", [&] { return b->nombre()->text(); }},
                        Caso{"fuentes", fondo, fondo->campo(), "Fondo", [&] { return fondo->nombre()->text(); }}}) {
    SCOPED_TRACE(c.lista);
    emit c.fila->customContextMenuRequested(QPoint(4, 4));
    ASSERT_TRUE(EntornoUI::esperar([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    menu->setActiveAction(accion(menu, "Renombrar"));
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(EntornoUI::esperar([&] { return !QApplication::activePopupWidget() && c.campo->isVisible(); }));
    // The field is where the window sends its keys (the offscreen platform may leave no window active once a
    // menu closes, so the application's focus is not asked).
    EXPECT_EQ(e.ventana().focusWidget(), c.campo);
    EXPECT_EQ(c.campo->selectedText(), c.nombre);
    // Typed into the window, as a keyboard would: the keys go wherever the focus is.
    for (const char tecla : std::string_view("Nuevo")) QTest::keyClick(e.ventana().windowHandle(), tecla);
    QTest::keyClick(e.ventana().windowHandle(), Qt::Key_Return);
    EXPECT_TRUE(EntornoUI::esperar([&] { return c.mostrado() == "Nuevo"; })) << c.mostrado().toStdString();
  }
}

// The add menu: a new "Texto", then "Texto 2", each on top, selected, with its properties opened; an existing
// source adds an element without opening anything; a nested scene is offered except the edited one and any
// scene that already holds it, and shows under its name with the stack icon and a short menu.
TEST(MenuAgregarFuente, AgregaNuevasExistentesYEscenas) {
  Muestra m;
  EntornoUI e({}, m.c);
  mostrarListo(e, m);
  auto& motor = e.motor();
  auto* p = panel<PanelFuentes>(e);
  auto* boton = p->findChild<MenuAgregarFuente*>();
  ASSERT_NE(boton, nullptr);
  EXPECT_EQ(boton->toolTip(), "Agregar fuente");

  auto menu = [&] {
    auto* mm = new QMenu(p);
    MenuAgregarFuente::llenar(*mm, e.contexto(), Orientacion::horizontal);
    return mm;
  };
  accion(menu(), "Texto")->trigger();
  const auto primero = motor.propiedadesDe();
  ASSERT_TRUE(primero);
  accion(menu(), "Texto")->trigger();
  ASSERT_TRUE(EntornoUI::esperar([&] { return nombresFuentes(p).size() == 4; }));
  EXPECT_EQ(nombresFuentes(p)[0], "Texto 2");
  EXPECT_EQ(nombresFuentes(p)[1], "Texto");
  EXPECT_EQ(motor.seleccion(Orientacion::horizontal), p->filas()[0]->id());
  EXPECT_NE(motor.propiedadesDe(), primero);
  motor.establecerPropiedadesDe(std::nullopt);

  QMenu* existentes = accion(menu(), "Agregar una fuente existente")->menu();
  accion(existentes, "Fondo")->trigger();
  ASSERT_TRUE(EntornoUI::esperar([&] { return nombresFuentes(p).size() == 5; }));
  EXPECT_EQ(nombresFuentes(p)[0], "Fondo");
  EXPECT_FALSE(motor.propiedadesDe());

  // B nested in A; then, editing B, neither B nor A (which holds B) is offered.
  QMenu* anidadas = accion(menu(), "Escena (anidada)")->menu();
  EXPECT_EQ(titulos(anidadas), (std::vector<QString>{"B"}));
  accion(anidadas, "B")->trigger();
  ASSERT_TRUE(EntornoUI::esperar([&] { return nombresFuentes(p).size() == 6; }));
  FilaFuente* anidada = p->filas()[0];
  EXPECT_EQ(anidada->nombre()->text(), "B");
  EXPECT_EQ(anidada->claveIcono(), "square.stack.3d.up");
  EXPECT_EQ(titulos(anidada->crearMenu()), (std::vector<QString>{"Ocultar", "Quitar"}));
  motor.elegirEscena(m.b, Orientacion::horizontal);
  EXPECT_TRUE(titulos(accion(menu(), "Escena (anidada)")->menu()).empty());
}

// The picker lists the catalogue in order with translated names and writes the profile; the duration keeps
// whole milliseconds, rounding a fraction, and shows the stored one again when the text is not a number.
TEST(PanelTransiciones, TipoYDuracionEnElPerfil) {
  EntornoUI e;
  e.mostrar();
  auto* p = panel<PanelTransiciones>(e);
  auto& motor = e.motor();
  const auto& tipos = CatalogoTransiciones::tipos();
  ASSERT_EQ(p->tipo()->count(), static_cast<int>(tipos.size()));
  for (int i = 0; i < p->tipo()->count(); ++i) {
    EXPECT_EQ(p->tipo()->itemData(i).toString().toStdString(), tipos[static_cast<std::size_t>(i)].tipoID);
  }
  EXPECT_EQ(p->tipo()->currentData().toString(), "fade_transition");
  p->tipo()->setCurrentIndex(0);
  EXPECT_EQ(motor.perfil().general.transicion, tipos[0].tipoID);

  struct Caso {
    const char* texto;
    std::int64_t guardado;
  };
  for (const Caso& c : {Caso{"500", 500}, Caso{"abc", 500}, Caso{"1.5", 2}, Caso{" 750 ", 750}, Caso{"", 750}}) {
    p->duracion()->setText(c.texto);
    emit p->duracion()->editingFinished();
    EXPECT_EQ(motor.perfil().general.duracionTransicionMs, c.guardado) << c.texto;
    EXPECT_EQ(p->duracion()->text(), QString::number(c.guardado)) << c.texto;
  }
  motor.modificarPerfil([](Perfil& pf) { pf.general.duracionTransicionMs = 1200; });
  ASSERT_TRUE(EntornoUI::esperar([&] { return p->duracion()->text() == "1200"; }));
}

// Catches a negative duration stored as typed (a cut no field offers) and a duration beyond the profile's whole
// number dropped without a word, the field going back to the old value. A negative one becomes 0 and one too
// large the largest the profile holds, each with the field's range words; a large one that fits stays as typed.
TEST(PanelTransiciones, UnaDuracionFueraDeRangoSeAjustaYLoDice) {
  EntornoUI e;
  e.mostrar();
  auto* p = panel<PanelTransiciones>(e);
  auto& motor = e.motor();
  // The largest whole number below 2^63 a double holds: what the field shows and the profile keeps alike.
  constexpr std::int64_t kMayor = 9223372036854774784;
  struct Caso {
    const char* texto;
    std::int64_t guardado;
    bool ajustado;
  };
  const Caso casos[] = {{"-5", 0, true},
                        {"-0", 0, false},
                        {"-1e18", 0, true},
                        {"-1e300", 0, true},
                        {"1e18", 1000000000000000000, false},
                        {"9223372036854774784", kMayor, false},
                        {"9223372036854775807", kMayor, true},
                        {"1e300", kMayor, true}};
  const QString sinAviso = QStringLiteral("(sin aviso)");
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.texto);
    motor.modificarPerfil([](Perfil& pf) { pf.general.duracionTransicionMs = 500; });
    ASSERT_TRUE(EntornoUI::esperar([&] { return p->duracion()->text() == "500"; }));
    QToolTip::showText(QPoint(0, 0), sinAviso);
    p->duracion()->setText(c.texto);
    emit p->duracion()->editingFinished();
    EXPECT_EQ(motor.perfil().general.duracionTransicionMs, c.guardado);
    EXPECT_EQ(p->duracion()->text().toStdString(), std::to_string(c.guardado));
    EXPECT_EQ(QToolTip::text().toStdString(), (c.ajustado ? p->duracion()->avisoRango() : sinAviso).toStdString());
  }
  EXPECT_EQ(p->duracion()->avisoRango().toStdString(),
            "El valor se ajustó a su rango, de 0 a " + std::to_string(kMayor) + ".");
}

}  // namespace
}  // namespace travia

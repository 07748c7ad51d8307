/*
 * Drives the properties dialog with simulated keys and clicks and checks what reaches the engine's
 * collection. conFuente prepares a collection with one source, an EntornoUI runs the engine and
 * windows on it, and definicion reads the source back for comparison. Typed and clicked edits are
 * checked straight after the input, while what passes through the event loop, such as opening by
 * the engine's flag, a new preview image or rebuilt content, is awaited with esperar. Cases that
 * change the shared language or source registry put the earlier value back.
 */
#include "ui/settings/VentanaPropiedades.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "engine/MotorTravia.h"
#include "foundation/Idioma.h"
#include "platform/env/Entorno.h"
#include "sources/AccionesFuente.h"
#include "sources/CatalogoFuentes.h"
#include "sources/FuenteCapturaBase.h"
#include "testing/EntornoPrueba.h"
#include "testing/ui/EntornoUI.h"
#include "ui/base/ContextoVentana.h"
#include "ui/kit/CampoNumero.h"
#include "ui/main/shell/VentanaPrincipal.h"
#include "ui/settings/EditorAjustes.h"
#include "ui/settings/VistaFuenteTravia.h"

namespace travia {
namespace {

using V = ValorAjuste;
using pruebas::EntornoUI;

// A collection whose horizontal scene shows one source of the type.
Coleccion conFuente(const std::string& tipo, DiccionarioAjustes ajustes, Uuid& id) {
  Coleccion c = Coleccion::inicial();
  DefinicionFuente f{.tipo = tipo, .nombre = "Prueba", .ajustes = std::move(ajustes)};
  // The definition comes with its own id, handed out here so the case can find the source; the
  // scene element has to carry the same one.
  id = f.id;
  c.escenas[0].elementos.push_back(DefinicionElemento{.fuente = f.id});
  c.fuentes.push_back(std::move(f));
  return c;
}

// Returns a copy, so a value taken before an edit can be compared with one taken after. The source
// must be in the collection, as the result is dereferenced directly.
DefinicionFuente definicion(EntornoUI& e, const Uuid& id) { return *e.motor().coleccion().fuente(id); }

TEST(VentanaPropiedades, NombrePorTeclaYCancelarVuelveAlInicio) {
  Uuid id;
  EntornoUI e({}, conFuente("fuente_color", {{"color", V::color(0xFF102030u)}}, id));
  const DefinicionFuente antes = definicion(e, id);
  VentanaPropiedades v(e.contexto(), id, &e.ventana());
  v.show();
  v.activateWindow();
  // Focus takes effect only in an active window, and the Tab further down relies on it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
  ASSERT_NE(v.campoNombre(), nullptr);
  EXPECT_EQ(v.campoNombre()->text(), "Prueba");

  std::vector<std::string> vistos;
  v.campoNombre()->setFocus();
  for (const char* tecla : {"X", "Y"}) {
    QTest::keyClicks(v.campoNombre(), tecla);
    vistos.push_back(definicion(e, id).nombre);
  }
  // One write per keystroke, untrimmed.
  EXPECT_EQ(vistos, (std::vector<std::string>{"PruebaX", "PruebaXY"}));
  // A setting through the editor, then the defaults.
  auto* ancho = v.editor()->control("ancho")->findChild<CampoNumero*>();
  ancho->setFocus();
  // Typing has to replace the shown number, not add to it; Tab then leaves the field, which ends
  // the edit.
  ancho->selectAll();
  QTest::keyClicks(ancho, "640");
  QTest::keyClick(ancho, Qt::Key_Tab);
  EXPECT_EQ(definicion(e, id).ajustes.at("ancho"), V::numero(640));
  QTest::mouseClick(v.botonPredeterminados(), Qt::LeftButton);
  // The whole dictionary is compared, so the 640 and the starting colour have both given way to
  // the defaults. The name, checked below, is not a setting and stays.
  EXPECT_EQ(definicion(e, id).ajustes, CatalogoFuentes::tipo("fuente_color")->ajustesPorDefecto);
  EXPECT_TRUE(v.isVisible());
  EXPECT_EQ(definicion(e, id).nombre, "PruebaXY");

  QTest::mouseClick(v.botonCancelar(), Qt::LeftButton);
  EXPECT_FALSE(v.isVisible());
  EXPECT_EQ(definicion(e, id), antes);
}

TEST(VentanaPropiedades, AceptarEscapeYBotonDeCierre) {
  Uuid id;
  EntornoUI e({}, conFuente("fuente_color", {{"ancho", V::numero(100)}}, id));
  struct Caso {
    const char* nombre;
    std::function<void(VentanaPropiedades&)> cerrar;
    bool conservaCambios;
  };
  const Caso casos[] = {
      {"Aceptar", [](VentanaPropiedades& v) { QTest::mouseClick(v.botonAceptar(), Qt::LeftButton); }, true},
      {"Intro en el nombre", [](VentanaPropiedades& v) { QTest::keyClick(v.campoNombre(), Qt::Key_Return); }, true},
      {"botón de cierre de la ventana", [](VentanaPropiedades& v) { v.close(); }, true},
      {"Escape", [](VentanaPropiedades& v) { QTest::keyClick(v.campoNombre(), Qt::Key_Escape); }, false},
  };
  // The cases share one engine, so each starts from what the last one left, and antes is read
  // anew. The name grows to PruebaZ, PruebaZZ and PruebaZZZ through the three that keep edits;
  // Escape drops the fourth Z and ends at PruebaZZZ again.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const DefinicionFuente antes = definicion(e, id);
    VentanaPropiedades v(e.contexto(), id, &e.ventana());
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    QTest::mouseClick(v.botonPredeterminados(), Qt::LeftButton);
    v.campoNombre()->setFocus();
    // From the second case on the settings already are the defaults, so this letter alone makes
    // editada differ from antes.
    QTest::keyClicks(v.campoNombre(), "Z");
    const DefinicionFuente editada = definicion(e, id);
    ASSERT_NE(editada, antes);
    c.cerrar(v);
    EXPECT_FALSE(v.isVisible());
    EXPECT_EQ(definicion(e, id), c.conservaCambios ? editada : antes);
  }
}

TEST(VentanaPropiedades, SeAbreDesdeElMotorYLaVistaPreviaEstaViva) {
  Uuid id;
  EntornoUI e({}, conFuente("fuente_color", {{"color", V::color(0xFF00FF00u)}, {"ancho", V::numero(64)},
                                              {"alto", V::numero(32)}}, id));
  e.mostrar();
  e.motor().establecerPropiedadesDe(id);
  VentanaPropiedades* v = nullptr;
  // findChild gives null until the main window has made the sheet; the assignment inside the
  // condition leaves v pointing at it once the wait succeeds.
  ASSERT_TRUE(EntornoUI::esperar([&] { return (v = e.ventana().findChild<VentanaPropiedades*>()) && v->isVisible(); }));
  EXPECT_EQ(v->windowModality(), Qt::WindowModal);
  ASSERT_TRUE(EntornoUI::esperar([&] {
    v->vistaPrevia()->pintarAhora();
    return !v->vistaPrevia()->imagen().isNull();
  }));
  const QImage imagen = v->vistaPrevia()->imagen();
  EXPECT_EQ(imagen.size(), QSize(64, 32));  // smaller than 640: its own size
  EXPECT_EQ(imagen.pixelColor(32, 16), QColor(0, 255, 0));
  // An edit shows in the preview while the sheet is open.
  v->editor()->poner("color", V::color(0xFFFF0000u), false);
  EXPECT_TRUE(EntornoUI::esperar([&] {
    v->vistaPrevia()->pintarAhora();
    return v->vistaPrevia()->imagen().pixelColor(32, 16) == QColor(255, 0, 0);
  }));
  // Escape closes the sheet and clears the flag.
  QTest::keyClick(v, Qt::Key_Escape);
  EXPECT_TRUE(EntornoUI::esperar([&] { return !e.motor().propiedadesDe().has_value(); }));
}

TEST(VentanaPropiedades, FuenteQueFaltaOTipoDesconocido) {
  Uuid id;
  EntornoUI e({}, conFuente("tipo_que_no_existe", {}, id));
  // First a source that exists but has a type outside the catalogue, then an id that no source
  // has; both must end in the same message.
  for (const Uuid& buscado : {id, Uuid::nuevo()}) {
    VentanaPropiedades v(e.contexto(), buscado, &e.ventana());
    v.show();
    EXPECT_EQ(v.campoNombre(), nullptr);
    bool mensaje = false;
    for (auto* l : v.findChildren<QLabel*>()) mensaje |= l->isVisible() && l->text() == "La fuente ya no existe.";
    EXPECT_TRUE(mensaje);
    QPushButton* cerrar = nullptr;
    for (auto* b : v.findChildren<QPushButton*>()) {
      if (b->isVisible() && b->text() == "Cerrar") cerrar = b;
    }
    ASSERT_NE(cerrar, nullptr);
    QTest::mouseClick(cerrar, Qt::LeftButton);
    EXPECT_FALSE(v.isVisible());
  }
  // A source that leaves the collection while the sheet is open.
  Uuid color;
  EntornoUI f({}, conFuente("fuente_color", {}, color));
  VentanaPropiedades v(f.contexto(), color, &f.ventana());
  v.show();
  ASSERT_NE(v.campoNombre(), nullptr);
  f.motor().modificarColeccion([&](Coleccion& c) {
    c.fuentes.clear();
    c.escenas[0].elementos.clear();
  });
  // campoNombre turns null when the form gives way to the message, which marks the swap.
  EXPECT_TRUE(EntornoUI::esperar([&] { return v.campoNombre() == nullptr; }));
}

// A live source with a button row's action, in place of the web page's.
class PaginaDePrueba final : public FuenteCapturaBase, public FuenteRecargable {
 public:
  using FuenteCapturaBase::FuenteCapturaBase;
  void recargar(bool sinCache) override { recargas.push_back(sinCache); }
  std::vector<bool> recargas;
};

TEST(VentanaPropiedades, FilaDeBotonLlamaALaAccionDeLaFuenteViva) {
  const std::string tipo(CatalogoFuentes::navegador);
  // The registry is shared by the process, so the constructor found here is put back at the end.
  const auto anterior = CatalogoFuentes::constructorRegistrado(tipo);
  std::shared_ptr<PaginaDePrueba> pagina;
  // Keeps hold of the object the engine builds, so the case can set its warning and read its
  // calls.
  CatalogoFuentes::registrarConstructor(tipo, [&pagina](const std::string& t, const DiccionarioAjustes& a) {
    pagina = std::make_shared<PaginaDePrueba>(t, a);
    return pagina;
  });
  {
    Uuid id;
    EntornoUI e({}, conFuente(tipo, {}, id));
    // Until the live source exists pagina is null and the row's button would do nothing.
    ASSERT_TRUE(EntornoUI::esperar([&] { return e.motor().fuenteViva(id) != nullptr; }));
    // Set before the sheet is built, so the form shows it at once without waiting for the
    // half-second timer.
    pagina->establecerAviso("Sin conexión");
    VentanaPropiedades v(e.contexto(), id, &e.ventana());
    v.show();
    QPushButton* boton = nullptr;
    for (auto* b : v.editor()->control("actualizar_cache")->findChildren<QPushButton*>()) boton = b;
    ASSERT_NE(boton, nullptr);
    QTest::mouseClick(boton, Qt::LeftButton);
    EXPECT_EQ(pagina->recargas, std::vector<bool>{true});
    // The source's own warning, as it words it; no button opens anything.
    EXPECT_TRUE(v.aviso()->isVisible());
    EXPECT_EQ(v.aviso()->text(), "Sin conexión");
  }
  // Comes after the inner block, when the sheet and its engine are gone and the test constructor
  // is no longer needed.
  CatalogoFuentes::registrarConstructor(tipo, anterior);
}

TEST(VentanaPropiedades, CadaTipoDelCatalogoMuestraSuEsquema) {
  EntornoUI e;
  for (const auto& tipo : CatalogoFuentes::tipos()) {
    SCOPED_TRACE(tipo.id);
    const Uuid id = Uuid::nuevo();
    // In the collection but in no scene: the sheet needs only the definition.
    e.motor().modificarColeccion([&](Coleccion& c) {
      c.fuentes.push_back(DefinicionFuente{.id = id, .tipo = tipo.id, .nombre = tipo.nombre, .ajustes = {}});
    });
    VentanaPropiedades v(e.contexto(), id, &e.ventana());
    v.show();
    ASSERT_NE(v.editor(), nullptr);
    for (const auto& fila : tipo.propiedades) {
      ASSERT_NE(v.editor()->fila(fila.clave), nullptr) << fila.clave;
      // Visible exactly when its condition holds over the defaults.
      const bool visible = !fila.visibleSi || fila.visibleSi->seCumple({}, tipo.ajustesPorDefecto);
      EXPECT_EQ(v.editor()->fila(fila.clave)->isVisible(), visible) << fila.clave;
    }
    v.close();
  }
}

}  // namespace
}  // namespace travia

namespace travia {
namespace {

// Starts from a snapshot of the current environment, so only the one variable differs.
plataforma::Entorno::Mapa conVariable(const std::string& nombre, const std::string& valor) {
  auto mapa = plataforma::Entorno::instantanea();
  mapa[nombre] = valor;
  return mapa;
}

TEST(VentanaPropiedades, SeAbreAlInicioConLaVariableDeEntorno) {
  // Outlives the interface, whose own environment stands on this one.
  pruebas::EntornoPrueba entorno(conVariable("TRAVIA_ABRIR_VISTA", "propiedades:fuente_color"));
  auto e = std::make_unique<EntornoUI>();
  e->mostrar();
  VentanaPropiedades* v = nullptr;
  ASSERT_TRUE(
      EntornoUI::esperar([&] { return (v = e->ventana().findChild<VentanaPropiedades*>()) && v->isVisible(); }));
  const auto fuentes = e->motor().coleccion().fuentes;
  ASSERT_EQ(fuentes.size(), 1u);
  EXPECT_EQ(fuentes[0].tipo, "fuente_color");
  EXPECT_EQ(v->campoNombre()->text().toStdString(), fuentes[0].nombre);
  EXPECT_NE(v->editor()->fila("color"), nullptr);
  // For a person to look at; never compared.
  EntornoUI::esperar([&] {
    v->vistaPrevia()->pintarAhora();
    return !v->vistaPrevia()->imagen().isNull();
  });
  // The result of the wait above is dropped: without a picture the capture is still taken and the
  // case doesn't fail.
  EntornoUI::capturar(v, "hoja-propiedades");
}

TEST(VentanaPropiedades, CambiarDeIdiomaConLaVentanaAbierta) {
  Uuid id;
  EntornoUI e({}, conFuente("fuente_color", {}, id));
  auto& idioma = Idioma::compartido();
  const IdiomaApp anterior = idioma.actual();
  VentanaPropiedades v(e.contexto(), id, &e.ventana());
  v.show();
  // Moves the collection away from the opening definition, which has no settings. Had the rebuild
  // taken a new original, it would hold the defaults and the comparison below would fail.
  QTest::mouseClick(v.botonPredeterminados(), Qt::LeftButton);
  const DefinicionFuente original = *v.original();
  // A QPointer turns null when its object is deleted, so these two show that the old content is
  // really gone, not just hidden.
  QPointer<QPushButton> aceptar = v.botonAceptar();
  QPointer<EditorAjustes> editor = v.editor();
  // The switch comes from a control inside some window, maybe this one: the
  // content is built again afterwards, in the new words.
  idioma.actual(anterior == IdiomaApp::ingles ? IdiomaApp::espanol : IdiomaApp::ingles);
  EXPECT_TRUE(EntornoUI::esperar([&] { return aceptar.isNull() && editor.isNull() && v.botonAceptar(); }));
  ASSERT_NE(v.editor(), nullptr);
  EXPECT_NE(v.editor()->fila("color"), nullptr);
  // Still the sheet that opened before the switch: Cancel returns there.
  EXPECT_EQ(*v.original(), original);
  // Going back rebuilds the content once more; procesar lets that finish before botonCancelar is
  // read, and the opening definition must survive this second switch too.
  idioma.actual(anterior);
  EntornoUI::procesar();
  QTest::mouseClick(v.botonCancelar(), Qt::LeftButton);
  EXPECT_EQ(definicion(e, id), original);
}

}  // namespace
}  // namespace travia

#include "ui/settings/VentanaFiltros.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "audio/filters/CatalogoFiltrosAudio.h"
#include "compositor/filters/CatalogoFiltrosVideo.h"
#include "engine/MotorTravia.h"
#include "platform/env/Entorno.h"
#include "testing/EntornoPrueba.h"
#include "testing/ui/EntornoUI.h"
#include "ui/main/shell/VentanaPrincipal.h"
#include "ui/settings/EditorAjustes.h"
#include "ui/settings/FilaFiltro.h"
#include "ui/settings/VistaFuenteTravia.h"

namespace travia {
namespace {

using V = ValorAjuste;
using pruebas::EntornoUI;

Coleccion conFuente(const std::string& tipo, DiccionarioAjustes ajustes, std::vector<DefinicionFiltro> filtros,
                    Uuid& id) {
  Coleccion c = Coleccion::inicial();
  DefinicionFuente f{.tipo = tipo, .nombre = "Prueba", .ajustes = std::move(ajustes), .filtros = std::move(filtros)};
  id = f.id;
  c.escenas[0].elementos.push_back(DefinicionElemento{.fuente = f.id});
  c.fuentes.push_back(std::move(f));
  return c;
}

std::vector<DefinicionFiltro> filtrosDe(EntornoUI& e, const Uuid& id) { return e.motor().coleccion().fuente(id)->filtros; }

// The menu item of a catalogue type, by its id.
QAction* accion(QMenu* menu, std::string_view nombreTipo) {
  for (auto* a : menu->actions()) {
    if (a->text().toStdString() == nombreTipo) return a;
  }
  return nullptr;
}

TEST(VentanaFiltros, AgregaAlFinalEligeYEditaElFiltroElegido) {
  Uuid id;
  const DefinicionFiltro desconocido{.tipo = "filtro_de_otro_programa", .nombre = "Raro", .ajustes = {{"x", V::numero(1)}}};
  EntornoUI e({}, conFuente("fuente_color", {}, {desconocido}, id));
  ASSERT_TRUE(EntornoUI::esperar([&] { return e.motor().fuenteViva(id) != nullptr; }));
  VentanaFiltros v(e.contexto(), id, &e.ventana());
  v.show();
  // A picture-only source: the video list and the preview, no audio list.
  EXPECT_TRUE(v.seccionVideo()->isVisible());
  EXPECT_FALSE(v.seccionAudio()->isVisible());
  EXPECT_TRUE(v.vistaPrevia()->isVisible());
  EXPECT_TRUE(v.indicacion()->isVisible());
  // Every type of each catalogue is offered.
  EXPECT_EQ(v.menuVideo()->actions().size(), static_cast<qsizetype>(CatalogoFiltrosVideo::tipos().size()));
  EXPECT_EQ(v.menuAudio()->actions().size(), static_cast<qsizetype>(CatalogoFiltrosAudio::tipos().size()));

  const auto& correccion = *std::ranges::find(CatalogoFiltrosVideo::tipos(), std::string_view("color_filter_v2"),
                                              &TipoFiltroVideo::tipoID);
  for (int vez = 0; vez < 2; ++vez) accion(v.menuVideo(), correccion.nombreTipo)->trigger();
  auto filtros = filtrosDe(e, id);
  ASSERT_EQ(filtros.size(), 3u);
  // The unknown type stays first in the document and is listed nowhere.
  EXPECT_EQ(filtros[0], desconocido);
  EXPECT_EQ(v.fila(desconocido.id), nullptr);
  // The same type twice: same type and name, two ids, each appended.
  EXPECT_EQ(filtros[1].tipo, "color_filter_v2");
  EXPECT_EQ(filtros[2].tipo, "color_filter_v2");
  EXPECT_EQ(filtros[1].nombre, filtros[2].nombre);
  EXPECT_EQ(filtros[1].nombre, correccion.nombreTipo);
  EXPECT_NE(filtros[1].id, filtros[2].id);
  EXPECT_TRUE(filtros[2].activo);
  EXPECT_EQ(filtros[2].ajustes, correccion.ajustesPorDefecto());
  // The newest is chosen and its settings are in the editor.
  EXPECT_EQ(v.elegido(), filtros[2].id);
  ASSERT_NE(v.fila(filtros[2].id), nullptr);
  EXPECT_TRUE(v.fila(filtros[2].id)->elegida());
  EXPECT_FALSE(v.fila(filtros[1].id)->elegida());
  ASSERT_NE(v.editor(), nullptr);
  EXPECT_TRUE(v.editor()->isVisible());
  EXPECT_FALSE(v.indicacion()->isVisible());
  for (const auto& fila : correccion.propiedades()) EXPECT_NE(v.editor()->fila(fila.clave), nullptr) << fila.clave;

  // An edit reaches the chosen filter only.
  v.editor()->poner("opacity", V::numero(0.5), false);
  filtros = filtrosDe(e, id);
  EXPECT_EQ(filtros[2].ajustes.at("opacity"), V::numero(0.5));
  EXPECT_EQ(filtros[1].ajustes.at("opacity"), V::numero(1));
  // A press on another row chooses it; the same editor now shows it.
  auto* editor = v.editor();
  QTest::mouseClick(v.fila(filtros[1].id), Qt::LeftButton, {}, QPoint(120, 5));
  EXPECT_EQ(v.elegido(), filtros[1].id);
  EXPECT_EQ(v.editor(), editor);
  v.editor()->poner("gamma", V::numero(1), false);
  EXPECT_EQ(filtrosDe(e, id)[1].ajustes.at("gamma"), V::numero(1));
  EXPECT_EQ(filtrosDe(e, id)[2].ajustes.at("gamma"), V::numero(0));
}

TEST(VentanaFiltros, ActivarYQuitar) {
  Uuid id;
  const DefinicionFiltro a{.tipo = "color_filter_v2", .nombre = "A"};
  const DefinicionFiltro b{.tipo = "crop_filter", .nombre = "Recortar"};
  EntornoUI e({}, conFuente("fuente_color", {}, {a, b}, id));
  VentanaFiltros v(e.contexto(), id, &e.ventana());
  v.show();
  QTest::mouseClick(v.fila(a.id)->casilla(), Qt::LeftButton);
  EXPECT_FALSE(filtrosDe(e, id)[0].activo);
  EXPECT_EQ(filtrosDe(e, id).size(), 2u);  // off, but kept
  EXPECT_FALSE(v.fila(a.id)->casilla()->isChecked());

  v.elegir(a.id);
  // Removing another filter keeps the choice…
  QTest::mouseClick(v.fila(b.id)->quitar(), Qt::LeftButton);
  EntornoUI::procesar();
  EXPECT_EQ(filtrosDe(e, id).size(), 1u);
  EXPECT_EQ(v.elegido(), a.id);
  EXPECT_EQ(v.fila(b.id), nullptr);
  // …removing the chosen one clears it and shows the hint.
  QTest::mouseClick(v.fila(a.id)->quitar(), Qt::LeftButton);
  EntornoUI::procesar();
  EXPECT_TRUE(filtrosDe(e, id).empty());
  EXPECT_FALSE(v.elegido().has_value());
  EXPECT_TRUE(v.indicacion()->isVisible());
  EXPECT_FALSE(v.editor()->isVisible());
}

TEST(VentanaFiltros, SeccionesSegunLaFuenteViva) {
  struct Caso {
    const char* tipo;
    bool video, audio;
  };
  // No live source (a type nobody builds): the video list alone, no preview.
  // A sound-only source: the audio list alone.
  const Caso casos[] = {{"tipo_que_no_existe", true, false}, {"captura_entrada_audio", false, true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tipo);
    Uuid id;
    EntornoUI e({}, conFuente(c.tipo, {{"dispositivo", V::texto("")}}, {}, id));
    if (c.audio) {
      ASSERT_TRUE(EntornoUI::esperar([&] { return e.motor().fuenteViva(id) != nullptr; }));
    }
    VentanaFiltros v(e.contexto(), id, &e.ventana());
    v.show();
    EXPECT_EQ(v.seccionVideo()->isVisible(), c.video);
    EXPECT_EQ(v.seccionAudio()->isVisible(), c.audio);
    EXPECT_FALSE(v.vistaPrevia()->isVisible());
  }
}

TEST(VentanaFiltros, VistaPreviaConLosFiltrosActivos) {
  Uuid id;
  const DefinicionFiltro verde{.tipo = "color_filter_v2",
                               .nombre = "Verde",
                               .ajustes = {{"color_multiply", V::color(0xFF00FF00u)}}};
  EntornoUI e({}, conFuente("fuente_color",
                            {{"color", V::color(0xFFFFFFFFu)}, {"ancho", V::numero(32)}, {"alto", V::numero(32)}},
                            {verde}, id));
  VentanaFiltros v(e.contexto(), id, &e.ventana());
  v.show();
  auto centro = [&] {
    v.vistaPrevia()->pintarAhora();
    return v.vistaPrevia()->imagen().isNull() ? QColor() : v.vistaPrevia()->imagen().pixelColor(16, 16);
  };
  EXPECT_TRUE(EntornoUI::esperar([&] { return centro() == QColor(0, 255, 0); }));
  QTest::mouseClick(v.fila(verde.id)->casilla(), Qt::LeftButton);
  EXPECT_TRUE(EntornoUI::esperar([&] { return centro() == QColor(255, 255, 255); }));
}

TEST(VentanaFiltros, SeAbreDesdeElMotorYSeCierraAunSinFuente) {
  Uuid id;
  EntornoUI e({}, conFuente("fuente_color", {}, {}, id));
  e.mostrar();
  e.motor().establecerFiltrosDe(id);
  VentanaFiltros* v = nullptr;
  ASSERT_TRUE(EntornoUI::esperar([&] { return (v = e.ventana().findChild<VentanaFiltros*>()) && v->isVisible(); }));
  // Catches Escape doing nothing here: with nothing to cancel it closes the sheet, as in the other windows.
  QPointer<VentanaFiltros> abierta = v;
  QTest::keyClick(v, Qt::Key_Escape);
  EXPECT_TRUE(EntornoUI::esperar([&] { return !e.motor().filtrosDe().has_value(); }));
  EXPECT_TRUE(!abierta || !abierta->isVisible());
  e.motor().establecerFiltrosDe(id);
  ASSERT_TRUE(EntornoUI::esperar([&] { return (v = e.ventana().findChild<VentanaFiltros*>()) && v->isVisible(); }));
  // The source goes away: the sheet empties but can still be closed.
  e.motor().modificarColeccion([&](Coleccion& c) {
    c.fuentes.clear();
    c.escenas[0].elementos.clear();
  });
  ASSERT_TRUE(EntornoUI::esperar([&] { return !v->seccionVideo()->isVisible(); }));
  EXPECT_TRUE(v->botonCerrar()->isVisible());
  QTest::keyClick(v, Qt::Key_Return);
  EXPECT_TRUE(EntornoUI::esperar([&] { return !e.motor().filtrosDe().has_value(); }));
}

}  // namespace
}  // namespace travia

namespace travia {
namespace {

TEST(VentanaFiltros, SeAbreAlInicioConDosFiltros) {
  auto mapa = plataforma::Entorno::instantanea();
  mapa["TRAVIA_ABRIR_VISTA"] = "filtros:texto";
  // Outlives the interface, whose own environment stands on this one.
  pruebas::EntornoPrueba entorno(mapa);
  auto e = std::make_unique<EntornoUI>();
  e->mostrar();
  VentanaFiltros* v = nullptr;
  ASSERT_TRUE(EntornoUI::esperar([&] { return (v = e->ventana().findChild<VentanaFiltros*>()) && v->isVisible(); }));
  const auto fuente = e->motor().coleccion().fuentes.at(0);
  EXPECT_EQ(fuente.tipo, "texto");
  ASSERT_EQ(fuente.filtros.size(), 2u);
  // The video filter is listed; the text source has no sound, so the audio
  // list, with the other filter, is not shown.
  ASSERT_NE(v->fila(fuente.filtros[0].id), nullptr);
  EXPECT_TRUE(v->fila(fuente.filtros[0].id)->isVisible());
  EXPECT_FALSE(v->seccionAudio()->isVisible());
  // For a person to look at; never compared.
  v->elegir(fuente.filtros[0].id);
  EntornoUI::esperar([&] {
    v->vistaPrevia()->pintarAhora();
    return !v->vistaPrevia()->imagen().isNull();
  });
  EntornoUI::capturar(v, "hoja-filtros");
}

}  // namespace
}  // namespace travia

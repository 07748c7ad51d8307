// Every icon the interface names is drawn from the program's own SVGs: a desktop without an icon theme
// (a bare Debian machine) must still show them all.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QWindow>

#include "engine/MotorTravia.h"
#include "foundation/Marca.h"
#include "sources/CatalogoFuentes.h"
#include "testing/ui/EntornoUI.h"
#include "ui/base/ContextoVentana.h"
#include "ui/base/TextoQt.h"
#include "ui/kit/Iconos.h"
#include "ui/main/docks/MenuAgregarFuente.h"
#include "ui/main/shell/Hojas.h"
#include "ui/main/shell/VentanaPrincipal.h"
#include "ui/settings/VentanaAjustes.h"

namespace travia {
namespace {

using pruebas::EntornoUI;

bool tieneTrazo(const QIcon& icono) {
  const QImage imagen = icono.pixmap(16, 16).toImage();
  for (int y = 0; y < imagen.height(); ++y) {
    for (int x = 0; x < imagen.width(); ++x) {
      if (qAlpha(imagen.pixel(x, y)) > 128) return true;
    }
  }
  return false;
}

// The catalogue's keys, then whatever the main window in studio mode with both panes, its docks with a
// source, a nested scene and a warning, the add-source menu and the three sheets with every settings tab ask
// for; and every bundled SVG draws something.
TEST(Iconos, CadaClaveDeLaInterfazTieneSuSvg) {
  for (const TipoFuenteCaptura& t : CatalogoFuentes::tipos()) {
    EXPECT_TRUE(Iconos::incluido(aQ(t.icono))) << t.id << ": " << t.icono;
  }

  DefinicionFuente color{.tipo = "fuente_color", .nombre = "Fondo"};
  DefinicionEscena anidada{.nombre = "Anidada", .lienzo = Orientacion::horizontal};
  DefinicionEscena principal{.nombre = "Principal", .lienzo = Orientacion::horizontal};
  principal.elementos.push_back({.fuente = color.id});
  Coleccion c;
  c.fuentes = {color};
  c.escenas = {principal, anidada};
  c.escenaActual[std::string(textoDe(Orientacion::horizontal))] = principal.id;
  EntornoUI e(
      [](Perfil& p) {
        p.general.modoEstudio = true;
        p.general.mostrarVertical = true;
        p.video.verticalActivo = true;
      },
      c);
  e.mostrar();
  auto& motor = e.motor();
  ASSERT_TRUE(EntornoUI::esperar([&] { return motor.vivos().escenas.contains(anidada.id); }));
  motor.agregarFuente("escena", std::nullopt, anidada.id, Orientacion::horizontal);
  motor.avisar("aviso");
  QMenu menu;
  MenuAgregarFuente::llenar(menu, e.contexto(), Orientacion::horizontal);
  motor.establecerMostrarAjustes(true);
  motor.establecerPropiedadesDe(color.id);
  motor.establecerFiltrosDe(color.id);
  auto& hojas = e.ventana().hojas();
  ASSERT_TRUE(EntornoUI::esperar([&] { return hojas.ajustes() && hojas.propiedades() && hojas.filtros(); }));
  auto* ajustes = hojas.ajustes()->findChild<VentanaAjustes*>();
  ASSERT_NE(ajustes, nullptr);
  for (int i = 0; i < VentanaAjustes::numeroPestanas; ++i) ajustes->elegir(i);
  EntornoUI::procesar();
  EXPECT_EQ(Iconos::sinIncluir(), QStringList());

  (void)Iconos::incluido(QStringLiteral("plus"));
  const QStringList svgs = QDir(QStringLiteral(":/iconos")).entryList({QStringLiteral("*.svg")});
  ASSERT_FALSE(svgs.isEmpty());
  for (const QString& svg : svgs) {
    const QString clave = svg.chopped(4);
    EXPECT_TRUE(tieneTrazo(Iconos::icono(clave))) << clave.toStdString();
  }
}

// The main window and each sheet hand the window manager the program's logo as their icon, square, the
// drawing centred with clear corners (catches windows that show the desktop's generic icon).
TEST(Iconos, CadaVentanaLlevaElLogoDelPrograma) {
  ASSERT_TRUE(Marca::logo().has_value()) << "logo.png no está entre los recursos del programa";
  DefinicionFuente color{.tipo = "fuente_color", .nombre = "Fondo"};
  Coleccion c = Coleccion::inicial();
  c.fuentes = {color};
  c.escenas[0].elementos.push_back({.fuente = color.id});
  EntornoUI e({}, c);
  e.mostrar();
  auto& motor = e.motor();
  motor.establecerMostrarAjustes(true);
  motor.establecerPropiedadesDe(color.id);
  motor.establecerFiltrosDe(color.id);
  auto& hojas = e.ventana().hojas();
  ASSERT_TRUE(EntornoUI::esperar([&] { return hojas.ajustes() && hojas.propiedades() && hojas.filtros(); }));
  EntornoUI::procesar();
  int ventanas = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || !w->windowHandle()) continue;
    SCOPED_TRACE(w->metaObject()->className());
    ++ventanas;
    const QIcon icono = w->windowHandle()->icon();
    ASSERT_FALSE(icono.isNull());
    const QImage imagen = icono.pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(imagen.width(), imagen.height());
    EXPECT_EQ(qAlpha(imagen.pixel(0, 0)), 0);
    EXPECT_TRUE(tieneTrazo(icono));
  }
  EXPECT_GE(ventanas, 4);
}

}  // namespace
}  // namespace travia

// Every icon the interface names is drawn from the program's own SVGs: a desktop without an icon theme
// (a bare Debian machine) must still show them all.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QMenu>

#include "engine/MotorTravia.h"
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

}  // namespace
}  // namespace travia

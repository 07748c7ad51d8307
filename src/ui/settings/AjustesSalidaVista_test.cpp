#include "ui/settings/AjustesSalidaVista.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "engine/MotorTravia.h"
#include "output/recording/AjustesGrabador.h"
#include "testing/ui/EntornoUI.h"
#include "ui/base/TextoQt.h"
#include "ui/main/shell/Hojas.h"
#include "ui/main/shell/VentanaPrincipal.h"
#include "ui/settings/VentanaAjustes.h"

namespace travia {
namespace {

using pruebas::EntornoUI;

// Whether a label the tab shows names the folder.
bool nombrada(const AjustesSalidaVista& t, const QString& carpeta) {
  for (const QLabel* l : t.findChildren<QLabel*>()) {
    if (l->isVisible() && l->text().contains(carpeta)) return true;
  }
  return false;
}

// Catches a relative recordings folder shown as if recordings went there: the tab says it is not used and
// names the folder in use; an absolute folder chosen then shows alone.
TEST(AjustesSalidaVista, UnaCarpetaRelativaDiceDondeVanLasGrabaciones) {
  EntornoUI e([](Perfil& p) { p.salida.carpetaGrabacion = "grabaciones"; });
  e.mostrar();
  e.motor().establecerMostrarAjustes(true);
  ASSERT_TRUE(EntornoUI::esperar([&] { return e.ventana().hojas().ajustes() != nullptr; }));
  auto* v = e.ventana().hojas().ajustes()->findChild<VentanaAjustes*>();
  ASSERT_NE(v, nullptr);
  v->elegir(1);
  auto* t = qobject_cast<AjustesSalidaVista*>(v->contenido());
  ASSERT_NE(t, nullptr);
  EntornoUI::procesar();

  const QString enUso = aQ(carpetaGrabacionesEfectiva("grabaciones").string());
  ASSERT_NE(enUso, "grabaciones");
  EXPECT_TRUE(nombrada(*t, enUso));
  EXPECT_TRUE(t->carpetaNoUsada()->isVisible());
  EXPECT_EQ(t->carpetaNoUsada()->text(), "Una ruta relativa no se usa: las grabaciones van a " + enUso);
  EntornoUI::capturar(v->window(), "ajustes-salida-carpeta-relativa");

  const std::string absoluta = (e.carpeta() / "grabaciones").string();
  e.motor().modificarPerfil([&](Perfil& p) { p.salida.carpetaGrabacion = absoluta; });
  // A long temporary folder is shortened in the middle on the label; the tooltip keeps it whole.
  ASSERT_TRUE(EntornoUI::esperar([&] {
    const QString texto = "Carpeta: " + aQ(absoluta);
    return t->carpeta()->toolTip() == aQ(absoluta) &&
           t->carpeta()->text() == t->carpeta()->fontMetrics().elidedText(texto, Qt::ElideMiddle, 420);
  }));
  EXPECT_FALSE(t->carpetaNoUsada()->isVisible());
  EXPECT_FALSE(nombrada(*t, enUso));
}

}  // namespace
}  // namespace travia

#include "ui/settings/VentanaAjustes.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QTest>

#include <fstream>
#include <sstream>

#include "engine/MotorTravia.h"
#include "testing/ui/EntornoUI.h"
#include "ui/main/Hojas.h"
#include "ui/main/VentanaPrincipal.h"
#include "ui/settings/PestanasAjustes.h"
#include "ui/settings/SelectorPerfil.h"

namespace travia {
namespace {

using pruebas::EntornoUI;

VentanaAjustes* abrir(EntornoUI& e) {
  e.motor().establecerMostrarAjustes(true);
  EXPECT_TRUE(EntornoUI::esperar([&] { return e.ventana().hojas().ajustes() != nullptr; }));
  return e.ventana().hojas().ajustes()->findChild<VentanaAjustes*>();
}

void elegirFila(SelectorPerfil* s, const QString& valor) {
  const int i = s->findData(valor);
  ASSERT_GE(i, 0) << valor.toStdString();
  s->setCurrentIndex(i);
  emit s->activated(i);
}

std::string perfilGuardado(EntornoUI& e) {
  std::ifstream f(e.carpeta() / "perfil.json");
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Each new window starts on "Emisión"; a click anywhere in a tab's row chooses it.
TEST(VentanaAjustes, CadaVentanaEmpiezaEnEmision) {
  EntornoUI e;
  e.mostrar();
  VentanaAjustes* v = abrir(e);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->pestana(), 0);
  QTest::mouseClick(v->boton(3), Qt::LeftButton, {}, QPoint(v->boton(3)->width() - 5, 5));
  EXPECT_EQ(v->pestana(), 3);
  EXPECT_NE(qobject_cast<PestanaAudio*>(v->contenido()), nullptr);
  e.motor().establecerMostrarAjustes(false);
  ASSERT_TRUE(EntornoUI::esperar([&] { return e.ventana().hojas().ajustes() == nullptr; }));
  v = abrir(e);
  EXPECT_EQ(v->pestana(), 0);
}

// Presets and rates follow the profile; a size is saved at once, width and height together; an unknown size or rate shows no row
// and stays saved until a row is picked.
TEST(VentanaAjustes, PestanaVideo) {
  EntornoUI e([](Perfil& p) {
    p.video.vertical = {1000, 1600, 29};
  });
  e.mostrar();
  VentanaAjustes* v = abrir(e);
  v->elegir(2);
  auto* t = qobject_cast<PestanaVideo*>(v->contenido());
  ASSERT_NE(t, nullptr);
  auto& motor = e.motor();
  const auto& h = motor.perfil().video.horizontal;
  // The test's small canvases are no preset.
  EXPECT_EQ(h.ancho, 320);
  EXPECT_EQ(t->tamanoHorizontal()->currentIndex(), -1);
  EXPECT_EQ(t->fpsHorizontal()->currentIndex(), -1);
  EXPECT_EQ(t->tamanoVertical()->currentIndex(), -1);
  EXPECT_EQ(t->fpsVertical()->currentIndex(), -1);
  EXPECT_EQ(t->tamanoHorizontal()->itemText(1), "1280×720");

  elegirFila(t->tamanoHorizontal(), "1280x720");
  EXPECT_EQ(motor.perfil().video.horizontal, (FormatoVideo{1280, 720, 10}));
  EXPECT_NE(perfilGuardado(e).find("1280"), std::string::npos);
  EXPECT_EQ(t->tamanoHorizontal()->currentData().toString(), "1280x720");
  elegirFila(t->fpsVertical(), "60");
  EXPECT_EQ(motor.perfil().video.vertical, (FormatoVideo{1000, 1600, 60}));
  EXPECT_EQ(t->tamanoVertical()->currentIndex(), -1);

  t->verticalActivo()->click();
  EXPECT_EQ(motor.perfil().video.verticalActivo, t->verticalActivo()->isChecked());
}

// Fixed rows and devices as the engine lists them; a saved device no list offers shows no row and is kept.
TEST(VentanaAjustes, PestanaAudio) {
  EntornoUI e([](Perfil& p) { p.audio.microfono = "usb-desenchufado"; });
  e.mostrar();
  VentanaAjustes* v = abrir(e);
  v->elegir(3);
  auto* t = qobject_cast<PestanaAudio*>(v->contenido());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->escritorio()->currentText(), "Desactivado");
  EXPECT_EQ(t->monitoreo()->currentText(), "El del sistema");
  EXPECT_EQ(t->microfono()->currentIndex(), -1);
  EXPECT_EQ(e.motor().perfil().audio.microfono, "usb-desenchufado");
  elegirFila(t->microfono(), "predeterminado");
  EXPECT_EQ(e.motor().perfil().audio.microfono, "predeterminado");
  elegirFila(t->escritorio(), "sistema");
  EXPECT_EQ(e.motor().perfil().audio.escritorio, "sistema");
}

// "English" is saved and translates the window live, keeping the General tab, without a crash; the flags
// write the profile.
TEST(VentanaAjustes, PestanaGeneralCambiaElIdiomaEnVivo) {
  EntornoUI e;
  e.mostrar();
  VentanaAjustes* v = abrir(e);
  v->elegir(4);
  auto* t = qobject_cast<PestanaGeneral*>(v->contenido());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->idioma()->currentText(), "Español");
  t->confirmarAlIniciar()->click();
  EXPECT_FALSE(e.motor().perfil().general.confirmarAlIniciar);

  elegirFila(t->idioma(), "ingles");
  EXPECT_EQ(e.motor().perfil().general.idioma, IdiomaApp::ingles);
  ASSERT_TRUE(EntornoUI::esperar([&] { return v->boton(0)->text() == "Streaming"; }));
  EXPECT_EQ(v->pestana(), 4);
  auto* nueva = qobject_cast<PestanaGeneral*>(v->contenido());
  ASSERT_NE(nueva, nullptr);
  EXPECT_EQ(nueva->confirmarAlDetener()->text(), "Ask for confirmation when stopping the stream");
  EXPECT_EQ(nueva->idioma()->currentText(), "English");

  elegirFila(nueva->idioma(), "espanol");
  ASSERT_TRUE(EntornoUI::esperar([&] { return v->boton(0)->text() == "Emisión"; }));
}

}  // namespace
}  // namespace travia

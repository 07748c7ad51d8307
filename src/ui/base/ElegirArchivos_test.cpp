/*
 * Checks the extension lookup and drives the two modal pickers as real dialogs. Each picker blocks
 * in its own event loop, so the answer is queued with a zero timer before the call and runs once
 * that loop turns, finding the dialog as the active modal widget. Queued after the call, it would
 * not be reached while the dialog stays open.
 */
#include "ui/base/ElegirArchivos.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QTimer>

#include <fstream>

#include <gtest/gtest.h>

#include "testing/RecursosPrueba.h"
#include "testing/ui/EntornoUI.h"

namespace travia {
namespace {

TEST(ElegirArchivos, TiposDeLasExtensionesConocidas) {
  const auto imagenes = tiposDeExtensiones({"png", "jpg", "extension_que_nadie_usa"});
  ASSERT_TRUE(imagenes.has_value());
  EXPECT_TRUE(imagenes->contains("*.png"));
  // The whole type: a known "jpg" also offers its other spellings.
  EXPECT_TRUE(imagenes->contains("*.jpeg"));
  EXPECT_FALSE(imagenes->contains("*.extension_que_nadie_usa"));
  // No known type left: no restriction at all.
  EXPECT_FALSE(tiposDeExtensiones({"extension_que_nadie_usa"}).has_value());
  EXPECT_FALSE(tiposDeExtensiones({}).has_value());
}

// The real panel, answered the way a person would while it runs modally.
TEST(ElegirArchivos, ElPanelDevuelveLoElegidoONadaAlCancelar) {
  pruebas::aplicacionQt();
  pruebas::CarpetaTemporal carpeta("travia-panel");
  const auto ruta = carpeta.ruta() / "uno.png";
  // The temporary stream is closed at the end of this statement, so the file is on disk before the
  // panel, which accepts only existing files, is asked to select it.
  std::ofstream(ruta) << "x";
  // The fields left out keep their defaults (files, not several), which is what leads to the
  // ExistingFile mode expected below.
  const PeticionArchivos peticion{.tipos = QStringList{"*.png"}, .mensaje = "Imagen"};

  QTimer::singleShot(0, [&] {
    auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(panel->windowTitle(), "Imagen");
    panel->selectFile(QString::fromStdString(ruta.string()));
    // accept() is protected in QFileDialog, so it is invoked by name through the meta-object.
    QMetaObject::invokeMethod(panel, "accept");
  });
  EXPECT_EQ(elegirArchivosModal(nullptr, peticion), QStringList{QString::fromStdString(ruta.string())});

  // Closing a dialog rejects it, so exec() does not return Accepted and the list comes back empty.
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  EXPECT_TRUE(elegirArchivosModal(nullptr, peticion).isEmpty());

  QTimer::singleShot(0, [] {
    auto* panel = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->testOption(QColorDialog::ShowAlphaChannel));
    panel->setCurrentColor(QColor(10, 20, 30, 40));
    QMetaObject::invokeMethod(panel, "accept");
  });
  EXPECT_EQ(elegirColorModal(nullptr, Qt::white, true, {}), QColor(10, 20, 30, 40));
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  EXPECT_FALSE(elegirColorModal(nullptr, Qt::white, false, {}).has_value());
}

}  // namespace
}  // namespace travia

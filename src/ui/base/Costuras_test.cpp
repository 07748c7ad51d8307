#include "ui/base/Costuras.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "testing/Esperar.h"
#include "testing/ProcesoHijo.h"
#include "testing/RecursosPrueba.h"
#include "testing/screen/ServidorXPrueba.h"
#include "testing/ui/EntornoUI.h"

namespace travia {
namespace {

using pruebas::EntornoUI;

// The real question box: a person reads the question and its explanation in a line or two each, whole, and
// the button pressed is the answer.
TEST(Costuras, LaPreguntaRealSeLeeEnterayDevuelveElBotonPulsado) {
  pruebas::aplicacionQt();
  QWidget ventana;
  ventana.resize(900, 700);
  ventana.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
  const Pregunta pregunta{QStringLiteral("Estás transmitiendo en vivo"),
                          QStringLiteral("Si sales, se detiene la transmisión y la grabación. ¿Salir de todos modos?"),
                          {QStringLiteral("Cancelar"), QStringLiteral("Salir")}};
  bool vista = false;
  QTimer buscar;
  buscar.setInterval(10);
  QObject::connect(&buscar, &QTimer::timeout, [&] {
    auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!caja || !caja->isVisible()) return;
    buscar.stop();
    vista = true;
    EntornoUI::capturar(caja, "pregunta");
    for (QLabel* l : caja->findChildren<QLabel*>()) {
      if (l->text() == pregunta.titulo || l->text() == pregunta.texto) {
        EXPECT_TRUE(l->textInteractionFlags() & Qt::TextSelectableByMouse) << "texto que no se puede copiar";
      }
      if (l->text() == pregunta.titulo) {
        EXPECT_GE(l->width(), l->sizeHint().width()) << "título cortado";
      } else if (l->text() == pregunta.texto) {
        const QRect ocupa =
            l->fontMetrics().boundingRect(QRect(0, 0, l->contentsRect().width(), 1000), Qt::TextWordWrap, l->text());
        EXPECT_LT(ocupa.height(), 3 * l->fontMetrics().lineSpacing()) << "explicación en más de dos líneas";
      }
    }
    for (QAbstractButton* b : caja->buttons()) {
      if (b->text() == pregunta.botones[1]) b->click();
    }
  });
  buscar.start();
  EXPECT_EQ(Costuras::predeterminadas().preguntar(&ventana, pregunta), 1);
  EXPECT_TRUE(vista);
}

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs only inside the child the next test starts, whose desktop set-up is the case's: opens the folder
// through the real opener and prints whether the operator was told where it is.
TEST(CosturasHijo, AbreLaCarpeta) {
  const char* ruta = std::getenv("TRAVIA_CARPETA_HIJO");
  if (!ruta) GTEST_SKIP() << "solo dentro del proceso con el escritorio del caso";
  // An application of its own: the shared test one points XDG_CONFIG_HOME, where the desktop's choices are, at
  // its own folder.
  int argc = 1;
  char nombre[] = "travia_ui_tests";
  char* argv[] = {nombre, nullptr};
  QApplication aplicacion(argc, argv);
  Costuras costuras = Costuras::predeterminadas();
  std::vector<Pregunta> dichas;
  costuras.preguntar = [&](QWidget*, const Pregunta& p) {
    dichas.push_back(p);
    return 0;
  };
  abrirCarpetaODecirDonde(nullptr, costuras, QString::fromLocal8Bit(ruta));
  // On one line, so the parent finds the whole message.
  const QString dicho =
      dichas.empty() ? QString() : QString(dichas[0].texto).replace(QLatin1Char('\n'), QLatin1Char(' '));
  std::printf("\nresultado: %s\n", dichas.empty() ? "abierta" : ("dicho: " + dicho.toStdString()).c_str());
  std::fflush(stdout);
}

// Catches a folder launch that counts starting the desktop's opener as success: with xdg-utils installed and no
// program for folders, nothing opened and the operator was told nothing. Also catches a recordings folder not
// made yet taken for a desktop with no program for folders: it is made, as a recording would, and opened. The
// folder's whole path is told whenever it is not opened, and why it could not be made: a plain file in its way
// is not a folder that "does not exist".
TEST(Costuras, AbrirUnaCarpetaSinProgramaLoDiceConSuRuta) {
  struct Caso {
    const char* nombre;
    bool programa;        // a default program for folders
    const char* carpeta;  // under the case's folder, where "archivo" is a plain file
    bool existe;
    const char* dicho;  // part of what the operator is told; none when the folder opens
  };
  // A real display, as a desktop has: the offscreen platform opens nothing at all, so it cannot show the fault.
  auto x = pruebas::ServidorXPrueba::iniciar(320, 240);
  ASSERT_TRUE(x) << x.error();
  for (const Caso& c : {Caso{"no program for folders", false, "Mis grabaciones", true, "No se encontró un programa"},
                        Caso{"a program for folders", true, "Mis grabaciones", true, nullptr},
                        Caso{"a folder not made yet", true, "nuevas/Mis grabaciones", false, nullptr},
                        Caso{"a file where the folder goes", true, "archivo/Mis grabaciones", false,
                             "La carpeta no existe y no se pudo crear: en la ruta hay un archivo donde debería "
                             "haber una carpeta."},
                        Caso{"a file that is the folder's path", true, "archivo", false,
                             "La carpeta no existe y no se pudo crear: en la ruta hay un archivo donde debería "
                             "haber una carpeta."}}) {
    SCOPED_TRACE(c.nombre);
    pruebas::CarpetaTemporal tmp("travia-abrir-carpeta");
    const fs::path datos = tmp.ruta() / "datos", config = tmp.ruta() / "config";
    const fs::path carpeta = tmp.ruta() / c.carpeta, abierta = tmp.ruta() / "abierta.txt";
    for (const auto& d : {datos / "applications", config, tmp.ruta() / "sistema", tmp.ruta() / "config-sistema"}) {
      fs::create_directories(d);
    }
    if (c.existe) fs::create_directories(carpeta);
    std::ofstream(tmp.ruta() / "archivo") << "no es una carpeta\n";
    if (c.programa) {
      const fs::path guion = tmp.ruta() / "abrir.sh";
      std::ofstream(guion) << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << abierta.string() << "'\n";
      fs::permissions(guion, fs::perms::owner_all);
      std::ofstream(datos / "applications" / "travia-prueba-carpetas.desktop")
          << "[Desktop Entry]\nType=Application\nName=Carpetas\nExec=" << guion.string()
          << " %f\nMimeType=inode/directory;\nNoDisplay=true\n";
      std::ofstream(config / "mimeapps.list")
          << "[Default Applications]\ninode/directory=travia-prueba-carpetas.desktop\n";
    }
    pruebas::OpcionesProceso o;
    o.argumentos = {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=CosturasHijo.AbreLaCarpeta"};
    // A desktop of the case's own: its programs and choices only, no session bus, no portal.
    o.entorno = {{"TRAVIA_CARPETA_HIJO", carpeta.string()},
                 {"QT_QPA_PLATFORM", "xcb"},
                 {"DISPLAY", x->display()},
                 {"XDG_DATA_HOME", datos.string()},
                 {"XDG_DATA_DIRS", (tmp.ruta() / "sistema").string()},
                 {"XDG_CONFIG_HOME", config.string()},
                 {"XDG_CONFIG_DIRS", (tmp.ruta() / "config-sistema").string()},
                 {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (tmp.ruta() / "sin-bus").string()}};
    o.quitarEntorno = {"WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP",
                       "DESKTOP_SESSION", "KDE_FULL_SESSION",    "GNOME_DESKTOP_SESSION_ID",
                       "BROWSER",         "GIO_USE_PORTALS"};
    const auto hijo = pruebas::ejecutarProceso(o, 60s);
    ASSERT_TRUE(hijo) << hijo.error();
    ASSERT_EQ(hijo->codigo, 0) << hijo->salida;
    const auto linea = hijo->salida.find("resultado: ");
    ASSERT_NE(linea, std::string::npos) << hijo->salida;
    const std::string resultado = hijo->salida.substr(linea, hijo->salida.find('\n', linea) - linea);
    if (!c.dicho) {
      EXPECT_EQ(resultado, "resultado: abierta");
      EXPECT_TRUE(fs::is_directory(carpeta));
      EXPECT_TRUE(pruebas::esperarQue([&] { return pruebas::leerArchivo(abierta) == carpeta.string() + "\n"; }, 10s))
          << pruebas::leerArchivo(abierta);
    } else {
      EXPECT_NE(resultado.find(std::string("dicho: ") + c.dicho), std::string::npos) << resultado;
      EXPECT_NE(resultado.find(carpeta.string()), std::string::npos) << resultado;
    }
  }
}

}  // namespace
}  // namespace travia

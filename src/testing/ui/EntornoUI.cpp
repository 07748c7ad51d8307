/*
 * Builds the whole application inside a test, without a display and without touching the user's
 * settings, and takes it down again. One QApplication serves the process, while each fixture gets
 * its own data folder, in-memory key store, saved profile and main queue, all in place before the
 * application object is made. Dialogs and opened paths or links go to seams that record them.
 * Waiting is done by running the event loop, so queued work goes on while a test waits.
 */
#include "testing/ui/EntornoUI.h"

#include <QApplication>
#include <QSettings>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

#include "engine/MotorTravia.h"
#include "engine/SistemaMotor.h"
#include "engine/sessions/ControlVivo.h"
#include "foundation/documents/AlmacenClaves.h"
#include "platform/queues/ColaPrincipal.h"
#include "testing/engine/MultitransmisionesVistas.h"
#include "testing/foundation/AlmacenClavesMemoria.h"
#include "ui/base/ColaPrincipalQt.h"
#include "ui/kit/Paleta.h"
#include "ui/main/shell/AplicacionTravia.h"
#include "ui/main/shell/VentanaPrincipal.h"

namespace travia::pruebas {

// Built on the first call and never deleted, so it outlives every fixture in the process.
QApplication& aplicacionQt() {
  static QApplication* aplicacion = [] {
    // Qt reads these from the real environment before anything else runs.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Settings go to a folder of this process's own: Qt's test mode would send
    // them to one file under $HOME that every test process running beside
    // this one reads and clears.
    static CarpetaTemporal configuracion("travia-ui-config");
    // Set before the QApplication and any QSettings exist, and overriding an inherited value. The
    // folder is static so that it lasts as long as the process may use it.
    setenv("XDG_CONFIG_HOME", configuracion.ruta().c_str(), 1);
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char nombre[] = "travia_ui_tests";
    static char* argv[] = {nombre, nullptr};
    auto* a = new QApplication(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quelmara"));
    QApplication::setApplicationName(QStringLiteral("Quelmara Travia Pruebas"));
    Paleta::aplicar(*a);
    return a;
  }();
  return *aplicacion;
}

Perfil EntornoUI::perfilPequeno() {
  Perfil p;
  p.video.horizontal = {320, 180, 10};
  p.video.vertical = {180, 320, 10};
  p.audio.escritorio = "";
  p.audio.microfono = "";
  // Texts are checked in Spanish whatever the machine's language.
  p.general.idioma = IdiomaApp::espanol;
  return p;
}

EntornoUI::EntornoUI(const std::function<void(Perfil&)>& ajustar, const std::optional<Coleccion>& coleccion)
    : almacen(std::make_shared<AlmacenClavesMemoria>()), entorno_(entornoConDatos(carpeta_.ruta())) {
  aplicacionQt();
  // The settings folder is shared by all fixtures of the process; this removes what an earlier one
  // left.
  QSettings().clear();
  AlmacenClaves::instalar(almacen);
  Perfil perfil = perfilPequeno();
  // The caller's changes go on top of the small profile and are saved with it, before the
  // application is created.
  if (ajustar) ajustar(perfil);
  perfil.guardar();
  if (coleccion) coleccion->guardar();
  cola_ = std::make_shared<ColaPrincipalQt>();
  anterior_ = plataforma::ColaPrincipal::instalar(cola_);

  Costuras costuras;
  // Records the question and returns respuesta as it stands at that moment, so a test can change
  // the answer between two dialogs.
  costuras.preguntar = [this](QWidget*, const Pregunta& p) {
    preguntas.push_back(p);
    return respuesta;
  };
  costuras.abrirRuta = [this](const QString& ruta) {
    rutasAbiertas.push_back(ruta);
    return hayNavegadorArchivos;
  };
  costuras.abrirEnlace = [this](const QUrl& enlace) { enlacesAbiertos.push_back(enlace); };
  costuras.acercaDe = [this](QWidget*) { ++acercaDe; };
  // Starts from the system's real dependencies and then blanks the monitor, inputs and outputs.
  auto dependencias = dependenciasDelSistema();
  dependencias.monitor = nullptr;
  dependencias.entradas = {};
  dependencias.salidas = {};
  // The seams point back into this fixture, so the application must be gone before the fixture's
  // members are; the destructor resets it explicitly.
  app_ = std::make_unique<AplicacionTravia>(std::move(dependencias), std::move(costuras));
  multitransmisiones_ = std::make_unique<MultitransmisionesVistas>(*contexto().control);
}

EntornoUI::~EntornoUI() {
  // The order matters: the application ends first, then its pending events and deletions run, then
  // the remaining closes are waited for with the queue still working. Only after that is the queue
  // stopped and the previous one put back.
  app_->terminar();
  app_.reset();
  procesar();
  // Bounded: a client gives up its close after a few seconds of an unanswering server.
  (void)esperar([this] { return multitransmisiones_->cerradas(); }, std::chrono::seconds(30));
  cola_->detener();
  plataforma::ColaPrincipal::instalar(anterior_);
  AlmacenClaves::instalar(nullptr);
}

ContextoVentana& EntornoUI::contexto() { return app_->contexto(); }
MotorTravia& EntornoUI::motor() { return *app_->contexto().motor; }
VentanaPrincipal& EntornoUI::ventana() { return app_->ventana(); }

void EntornoUI::mostrar() {
  ventana().show();
  (void)QTest::qWaitForWindowExposed(&ventana());
}

// The condition is tested before the deadline, so one that already holds succeeds even with a
// limit of 0, and one that comes true during the last 5 ms wait still counts.
bool EntornoUI::esperar(const std::function<bool()>& condicion, std::chrono::milliseconds limite) {
  const auto fin = std::chrono::steady_clock::now() + limite;
  while (!condicion()) {
    if (std::chrono::steady_clock::now() >= fin) return false;
    QTest::qWait(5);
  }
  return true;
}

// Pending events run first, so the picture shows the widget after its queued updates. The name
// "ajustes" gives ui-capturas/ajustes.png in the build folder, and a folder that cannot be created
// does not fail the test.
void EntornoUI::capturar(QWidget* widget, const std::string& nombre) {
  const auto carpeta = carpetaBuild() / "ui-capturas";
  std::error_code error;
  std::filesystem::create_directories(carpeta, error);
  procesar();
  widget->grab().save(QString::fromStdString((carpeta / (nombre + ".png")).string()));
}

void EntornoUI::procesar() {
  // Several rounds, because handling an event may post another. Deferred deletions are sent
  // explicitly, since processEvents alone may leave objects given to deleteLater alive.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace travia::pruebas

#include "platform/web/MotorWeb.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QThread>
#include <QtWebEngineQuick/QtWebEngineQuick>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string_view>

namespace travia::plataforma {

namespace {
std::atomic<bool> preparado{false};

// What the engine itself reads when it starts.
bool sinSandbox() {
  const char* desactivado = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
  if (desactivado && *desactivado && std::string_view(desactivado) != "0") return true;
  const char* opciones = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
  return opciones && std::string_view(opciones).find("--no-sandbox") != std::string_view::npos;
}
}  // namespace

void prepararMotorWeb() {
  if (preparado.exchange(true)) return;
  if (QCoreApplication::instance()) {
    // Too late: the engine's shared contexts can no longer be set up, and
    // comprobarMotorWeb() reports it instead of letting the engine abort.
    preparado.store(false);
    return;
  }
  // Sets Qt::AA_ShareOpenGLContexts and hooks the engine's set-up into the
  // application's construction; it also asks Qt Quick for OpenGL, so the
  // software renderer is chosen after it: pages are rendered into memory, on
  // any display or none.
  QtWebEngineQuick::initialize();
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

std::expected<void, ErrorMotorWeb> comprobarMotorWeb() {
  auto* aplicacion = QCoreApplication::instance();
  if (!aplicacion || !qobject_cast<QGuiApplication*>(aplicacion)) return std::unexpected(ErrorMotorWeb::sinAplicacion);
  if (!preparado.load() || !QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts))
    return std::unexpected(ErrorMotorWeb::sinPreparar);
  if (aplicacion->thread() != QThread::currentThread()) return std::unexpected(ErrorMotorWeb::otroHilo);
  // The engine would end the whole program here rather than run without it.
  if ((::getuid() == 0 || ::geteuid() == 0) && !sinSandbox()) return std::unexpected(ErrorMotorWeb::comoRoot);
  return {};
}

}  // namespace travia::plataforma

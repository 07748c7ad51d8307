#include "platform/web/MotorWeb.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QString>
#include <QThread>
#include <QtWebEngineQuick/QtWebEngineQuick>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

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

bool registroWebPedido() {
  const char* v = std::getenv("TRAVIA_REGISTRO_WEB");
  return v && *v && std::string_view(v) != "0";
}

// Set once, before the engine's threads exist; read from any thread after.
QtMessageHandler siguienteManejador = nullptr;

// What the engine says through Qt at every start and in its pages: its
// settings report, the pages' console, and notes of Qt's own about the
// engine's types and the software renderer it runs on. None is for the
// operator; Qt's other messages and the program's own lines still go out.
bool esDelMotorWeb(const QMessageLogContext& contexto, const QString& texto) {
  const std::string_view categoria = contexto.category ? contexto.category : "";
  if (categoria == "js" || categoria.starts_with("qt.webengine")) return true;
  if (categoria != "default") return false;
  static constexpr std::array<std::string_view, 2> inicios{"Sandboxing disabled by user",
                                                           "No suitable graphics backend found"};
  for (std::string_view inicio : inicios) {
    if (texto.startsWith(QLatin1String(inicio.data(), static_cast<qsizetype>(inicio.size())))) return true;
  }
  return texto.startsWith(QLatin1String("QWebEngine")) && texto.contains(QLatin1String("is neither a QObject"));
}

void filtrarMensaje(QtMsgType tipo, const QMessageLogContext& contexto, const QString& texto) {
  if (tipo != QtFatalMsg && esDelMotorWeb(contexto, texto)) return;
  siguienteManejador(tipo, contexto, texto);
}

// The engine's own log (Chromium's, written straight to standard error by
// its processes, even on an orderly end) is cut to fatal errors through the
// flags the engine reads, unless they set a level of their own.
void silenciarRegistroMotorWeb() {
  const char* actuales = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
  std::string opciones = actuales ? actuales : "";
  if (opciones.find("--log-level") == std::string::npos) {
    opciones += opciones.empty() ? "--log-level=3" : " --log-level=3";
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", opciones.c_str(), 1);
  }
  siguienteManejador = qInstallMessageHandler(filtrarMensaje);
}

// How far below this process the engine's helpers run.
constexpr int kPasosCortesia = 10;

std::string leer(const std::filesystem::path& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Every process's parent, as /proc shows them now.
std::map<int, std::vector<int>> hijosPorPadre() {
  std::map<int, std::vector<int>> hijos;
  std::error_code error;
  for (const auto& entrada : std::filesystem::directory_iterator("/proc", error)) {
    const auto nombre = entrada.path().filename().string();
    if (nombre.empty() || nombre.find_first_not_of("0123456789") != std::string::npos) continue;
    // After the name in parentheses, which may hold anything: the state, then the parent.
    const std::string stat = leer(entrada.path() / "stat");
    const auto cierre = stat.rfind(')');
    if (cierre == std::string::npos || cierre + 4 >= stat.size()) continue;
    const int padre = std::atoi(stat.c_str() + cierre + 4);
    hijos[padre].push_back(std::stoi(nombre));
  }
  return hijos;
}

// Chromium gives every helper process it starts a --type= switch; it may
// rewrite the command line as one line of text, so the switch is looked for
// anywhere in it.
bool esAyudanteMotorWeb(int pid) {
  return leer("/proc/" + std::to_string(pid) + "/cmdline").find("--type=") != std::string::npos;
}

// Nice values are per thread: each of the process's threads, never raised.
void ceder(int pid, int nivel) {
  std::error_code error;
  for (const auto& hilo : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    const auto id = static_cast<id_t>(std::atoi(hilo.path().filename().c_str()));
    errno = 0;
    const int actual = ::getpriority(PRIO_PROCESS, id);
    if (errno != 0 || actual >= nivel) continue;
    (void)::setpriority(PRIO_PROCESS, id, nivel);
  }
}
}  // namespace

void cederProcesosMotorWeb() {
  // The program's first thread stands for it: a caller's own thread may run at another level.
  errno = 0;
  const int propio = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
  if (errno != 0) return;
  const int nivel = std::min(propio + kPasosCortesia, 19);
  const auto hijos = hijosPorPadre();
  const auto propios = hijos.find(::getpid());
  if (propios == hijos.end()) return;
  std::vector<int> pendientes;
  for (int pid : propios->second)
    if (esAyudanteMotorWeb(pid)) pendientes.push_back(pid);
  while (!pendientes.empty()) {
    const int pid = pendientes.back();
    pendientes.pop_back();
    ceder(pid, nivel);
    if (auto it = hijos.find(pid); it != hijos.end())
      pendientes.insert(pendientes.end(), it->second.begin(), it->second.end());
  }
}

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
  if (!registroWebPedido()) silenciarRegistroMotorWeb();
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

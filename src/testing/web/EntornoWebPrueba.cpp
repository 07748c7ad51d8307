#include "testing/web/EntornoWebPrueba.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "platform/web/MotorWeb.h"
#include "testing/RecursosPrueba.h"

#if defined(__SANITIZE_ADDRESS__)
// The web engine, built without the sanitizer, frees some of its objects
// through a base of another size. Only the programs that run it take this
// default; our own code has -Wdelete-non-virtual-dtor (an error here).
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

namespace travia::pruebas {

namespace {

// Left to the exit handlers, the web engine's threads go on running while
// the libraries' static objects are torn down under them, and the program
// crashes after its tests passed (sooner the busier the machine).
class CierreQt final : public ::testing::Environment {
 public:
  void TearDown() override {
    auto* aplicacion = QCoreApplication::instance();
    if (aplicacion && aplicacion->thread() == QThread::currentThread()) delete aplicacion;
  }
};

}  // namespace

void prepararWebPrueba() {
  ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  plataforma::prepararMotorWeb();
  static const bool registrado = (::testing::AddGlobalTestEnvironment(new CierreQt), true);
  (void)registrado;
}

bool asegurarAplicacionWeb() {
  if (!QCoreApplication::instance()) {
    static int argc = 3;
    static char nombre[] = "travia_pruebas", opcion[] = "-platform", valor[] = "offscreen";
    static char* argv[] = {nombre, opcion, valor, nullptr};
    new QGuiApplication(argc, argv);
  }
  return plataforma::comprobarMotorWeb().has_value();
}

bool bombearQtHasta(const std::function<bool()>& condicion, std::chrono::milliseconds limite) {
  const auto fin = std::chrono::steady_clock::now() + limite;
  while (!condicion()) {
    if (std::chrono::steady_clock::now() >= fin) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

namespace {

// The first `cuantos` fields of a /proc stat file after the name in
// parentheses (which may hold anything), from the state on; empty when the
// file is gone or short.
std::vector<std::string> camposStat(const std::filesystem::path& ruta, std::size_t cuantos) {
  std::ifstream stat(ruta);
  std::string linea;
  std::getline(stat, linea);
  const auto cierre = linea.rfind(')');
  if (cierre == std::string::npos) return {};
  std::istringstream texto(linea.substr(cierre + 1));
  std::vector<std::string> campos(cuantos);
  for (auto& x : campos) texto >> x;
  if (!texto) return {};
  return campos;
}

std::vector<int> nicesDeHilos(int pid) {
  std::vector<int> nices;
  std::error_code error;
  for (const auto& hilo : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    // The nice value is the 17th field.
    if (const auto c = camposStat(hilo.path() / "stat", 17); !c.empty()) nices.push_back(std::stoi(c[16]));
  }
  return nices;
}

}  // namespace

std::vector<ProcesoDescendiente> procesosDescendientes() {
  struct Datos {
    int padre;
    double cpu;
  };
  std::map<int, Datos> procesos;
  const double tic = static_cast<double>(::sysconf(_SC_CLK_TCK));
  for (const auto& entrada : std::filesystem::directory_iterator("/proc")) {
    const auto nombre = entrada.path().filename().string();
    if (nombre.find_first_not_of("0123456789") != std::string::npos) continue;
    // State, parent, ..., user time (12th), system time (13th).
    const auto c = camposStat(entrada.path() / "stat", 13);
    if (c.empty()) continue;
    procesos[std::stoi(nombre)] = {std::stoi(c[1]), (std::stod(c[11]) + std::stod(c[12])) / tic};
  }
  const int yo = ::getpid();
  std::vector<ProcesoDescendiente> descendientes;
  for (const auto& [pid, datos] : procesos) {
    int p = datos.padre, nivel = 1;
    for (; nivel < 8 && p != yo && procesos.contains(p); ++nivel) p = procesos[p].padre;
    if (p != yo) continue;
    std::ifstream cmd("/proc/" + std::to_string(pid) + "/cmdline");
    std::string orden((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
    descendientes.push_back({pid, nivel, datos.cpu, std::move(orden), nicesDeHilos(pid)});
  }
  return descendientes;
}

int matarProcesosPagina() {
  // Page processes are grandchildren, forked from the engine's zygote, whose
  // command line they keep.
  int muertos = 0;
  for (const auto& p : procesosDescendientes())
    if (p.nivel >= 2 && p.orden.find("QtWebEngineProcess") != std::string::npos && ::kill(p.pid, SIGKILL) == 0)
      ++muertos;
  return muertos;
}

std::shared_ptr<ColaPrincipalQtPrueba> ColaPrincipalQtPrueba::instalar() {
  auto cola = std::make_shared<ColaPrincipalQtPrueba>();
  cola->anterior_ = plataforma::ColaPrincipal::instalar(cola);
  return cola;
}

ColaPrincipalQtPrueba::~ColaPrincipalQtPrueba() = default;

void ColaPrincipalQtPrueba::retirar() {
  if (retirada_) return;
  retirada_ = true;
  plataforma::ColaPrincipal::instalar(anterior_);
  // What is still queued runs now, while the test's objects are alive.
  QCoreApplication::processEvents();
}

bool ColaPrincipalQtPrueba::async(plataforma::Tarea tarea) {
  auto* aplicacion = QCoreApplication::instance();
  if (!aplicacion) return false;
  auto t = std::make_shared<plataforma::Tarea>(std::move(tarea));
  return QMetaObject::invokeMethod(aplicacion, [t] { (*t)(); }, Qt::QueuedConnection);
}

bool ColaPrincipalQtPrueba::despuesDe(std::uint64_t esperaNs, plataforma::Tarea tarea) {
  auto t = std::make_shared<plataforma::Tarea>(std::move(tarea));
  const auto ms = static_cast<int>(std::min<std::uint64_t>(esperaNs / 1'000'000, 1u << 30));
  // The timer is made on the Qt thread, which owns it.
  return async([t, ms] { QTimer::singleShot(ms, QCoreApplication::instance(), [t] { (*t)(); }); });
}

bool ColaPrincipalQtPrueba::estaEnCola() const {
  auto* aplicacion = QCoreApplication::instance();
  return aplicacion && aplicacion->thread() == QThread::currentThread();
}

std::optional<ServidorHttpPrueba> ServidorHttpPrueba::iniciar(const std::filesystem::path& carpeta) {
  const auto puerto = puertoLibre();
  OpcionesProceso opciones;
  opciones.argumentos = {"python3", "-m", "http.server", std::to_string(puerto), "--bind", "127.0.0.1",
                         "--directory", carpeta.string()};
  auto proceso = ProcesoHijo::lanzar(opciones);
  if (!proceso) return std::nullopt;
  if (!esperarEscucha(puerto, std::chrono::seconds(30), &*proceso)) return std::nullopt;
  return ServidorHttpPrueba(std::move(*proceso), puerto);
}

std::string ServidorHttpPrueba::direccion(const std::string& ruta) const {
  return "http://127.0.0.1:" + std::to_string(puerto_) + "/" + ruta;
}

EscuchaMudaPrueba::EscuchaMudaPrueba() {
  descriptor_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor_ < 0) return;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t largo = sizeof a;
  if (::bind(descriptor_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(descriptor_, 16) != 0 ||
      ::getsockname(descriptor_, reinterpret_cast<sockaddr*>(&a), &largo) != 0) {
    ::close(descriptor_);
    descriptor_ = -1;
    return;
  }
  puerto_ = ntohs(a.sin_port);
}

EscuchaMudaPrueba::~EscuchaMudaPrueba() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::string EscuchaMudaPrueba::direccion() const { return "http://127.0.0.1:" + std::to_string(puerto_) + "/"; }

}  // namespace travia::pruebas

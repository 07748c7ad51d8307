/*
 * Runs real nginx and stunnel processes for tests, each with a configuration written into its own
 * temporary folder. The nginx starters differ only in what they pass to iniciarEn, which checks
 * the port, writes nginx.conf and leaves the launch to reiniciar. A server counts as started only
 * when its port answers within 20 seconds; otherwise the caller gets the process's output as the
 * error. Pausing and resuming are signals to the nginx process, with pausado_ remembering which
 * was sent last.
 */
#include "testing/rtmp/ServiciosRTMP.h"

#include <signal.h>

#include <fmt/format.h>

#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace travia::pruebas {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The temporary stream closes at the end of the statement, so the text is written out before the
// process that reads it is launched.
void escribir(const fs::path& p, const std::string& texto) { std::ofstream(p) << texto; }

}  // namespace

std::expected<std::unique_ptr<ServidorNginxRTMP>, std::string> ServidorNginxRTMP::iniciar() {
  return iniciarEn(puertoLibre());
}

std::expected<std::unique_ptr<ServidorNginxRTMP>, std::string> ServidorNginxRTMP::iniciarGrabando(bool seguida) {
  return iniciarEn(puertoLibre(), true, seguida);
}

std::expected<std::unique_ptr<ServidorNginxRTMP>, std::string> ServidorNginxRTMP::iniciarConMensajeMaximo(
    std::size_t bytes) {
  return iniciarEn(puertoLibre(), false, false, bytes);
}

std::expected<std::unique_ptr<ServidorNginxRTMP>, std::string> ServidorNginxRTMP::iniciarEn(std::uint16_t puerto,
                                                                                            bool grabar, bool seguida,
                                                                                            std::size_t mensajeMaximo) {
  // Someone else on the port would answer in our place.
  if (esperarPuerto(puerto, std::chrono::milliseconds(1))) {
    return std::unexpected(fmt::format("el puerto {} ya está en uso", puerto));
  }
  // The constructor is private, which std::make_unique could not reach.
  std::unique_ptr<ServidorNginxRTMP> s(new ServidorNginxRTMP());
  const fs::path p = s->carpeta_.ruta();
  fs::create_directories(p / "logs");
  s->puerto_ = puerto;
  // Doubled braces are literal ones for fmt. With daemon and master_process off, the launched
  // process is itself the server, so its PID is the one pausar must signal. A mensajeMaximo of
  // 1000 adds " max_message 1000;" after chunk_size, and 0 adds nothing.
  escribir(p / "nginx.conf",
           fmt::format(
               R"(load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;
daemon off;
master_process off;
worker_processes 1;
pid {0}/nginx.pid;
error_log {0}/logs/error.log info;
events {{ worker_connections 256; }}
rtmp {{ server {{ listen 127.0.0.1:{1}; chunk_size 4096;{3}
  application live {{ live on; {2} }} }} }}
)",
               p.string(), s->puerto_,
               grabar ? fmt::format("record all; record_append {}; record_path {};", seguida ? "on" : "off", p.string())
                      : std::string("record off;"),
               mensajeMaximo > 0 ? fmt::format(" max_message {};", mensajeMaximo) : std::string()));
  if (auto r = s->reiniciar(); !r) return std::unexpected(r.error());
  return s;
}

// Uses the folder, configuration and port that iniciarEn set. Call it with the earlier process
// stopped: the new one is launched before emplace replaces the old one, and both would want the
// same port.
std::expected<void, std::string> ServidorNginxRTMP::reiniciar() {
  const fs::path p = carpeta_.ruta();
  OpcionesProceso o;
  o.argumentos = {"nginx", "-p", p.string(), "-c", (p / "nginx.conf").string()};
  o.salida = p / "logs" / "stdout.log";
  auto proceso = ProcesoHijo::lanzar(o);
  if (!proceso) return std::unexpected(proceso.error());
  proceso_.emplace(std::move(*proceso));
  if (!esperarPuerto(puerto_, std::chrono::seconds(20))) {
    // Ending the process first leaves proceso_ empty; the logs stay readable because the folder
    // belongs to this object.
    detener();
    return std::unexpected("nginx no escucha: " + leerArchivo(p / "logs" / "stdout.log") + registro());
  }
  return {};
}

void ServidorNginxRTMP::detener() {
  reanudar();  // a stopped process would hold its end signal until the kill
  proceso_.reset();
}

void ServidorNginxRTMP::pausar() {
  // Without a process there is no PID to signal, and a second pause changes nothing.
  if (!proceso_ || pausado_) return;
  kill(proceso_->pid(), SIGSTOP);
  pausado_ = true;
}

void ServidorNginxRTMP::reanudar() {
  if (!proceso_ || !pausado_) return;
  kill(proceso_->pid(), SIGCONT);
  pausado_ = false;
}

std::string ServidorNginxRTMP::url(const std::string& clave) const {
  return fmt::format("rtmp://127.0.0.1:{}/live/{}", puerto_, clave);
}

std::string ServidorNginxRTMP::registro() const { return leerArchivo(carpeta_.ruta() / "logs" / "error.log"); }

std::expected<std::unique_ptr<TunelTLS>, std::string> TunelTLS::iniciar(std::uint16_t destino, const fs::path& cert,
                                                                       const fs::path& clave) {
  std::unique_ptr<TunelTLS> t(new TunelTLS());
  const fs::path p = t->carpeta_.ruta();
  // The port is only chosen here; stunnel binds it itself when it starts, and esperarPuerto below
  // confirms that it did.
  t->puerto_ = puertoLibre();
  escribir(p / "stunnel.conf", fmt::format(R"(foreground = yes
pid =
output = {0}/stunnel.log
[rtmps]
accept = 127.0.0.1:{1}
connect = 127.0.0.1:{2}
cert = {3}
key = {4}
)",
                                           p.string(), t->puerto_, destino, cert.string(), clave.string()));
  OpcionesProceso o;
  o.argumentos = {"stunnel", (p / "stunnel.conf").string()};
  o.salida = p / "stunnel.out";
  auto proceso = ProcesoHijo::lanzar(o);
  if (!proceso) return std::unexpected(proceso.error());
  t->proceso_.emplace(std::move(*proceso));
  // The message is built before t goes out of scope, while the folder holding stunnel.out still
  // exists.
  if (!esperarPuerto(t->puerto_, std::chrono::seconds(20))) return std::unexpected("stunnel no escucha: " + leerArchivo(p / "stunnel.out"));
  return t;
}

}  // namespace travia::pruebas

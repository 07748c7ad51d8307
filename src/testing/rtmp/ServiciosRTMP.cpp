#include "testing/rtmp/ServiciosRTMP.h"

#include <fmt/format.h>

#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace travia::pruebas {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

void escribir(const fs::path& p, const std::string& texto) { std::ofstream(p) << texto; }

std::expected<void, std::string> correr(std::vector<std::string> args) {
  OpcionesProceso o;
  o.argumentos = std::move(args);
  auto r = ejecutarProceso(std::move(o), 30s);
  if (!r) return std::unexpected(r.error());
  if (r->codigo != 0) return std::unexpected(fmt::format("código {}", r->codigo));
  return {};
}

}  // namespace

std::expected<std::unique_ptr<ServidorNginxRTMP>, std::string> ServidorNginxRTMP::iniciar() {
  std::unique_ptr<ServidorNginxRTMP> s(new ServidorNginxRTMP());
  const fs::path p = s->carpeta_.ruta();
  fs::create_directories(p / "logs");
  s->puerto_ = puertoLibre();
  escribir(p / "nginx.conf", fmt::format(R"(load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;
daemon off;
master_process off;
worker_processes 1;
pid {0}/nginx.pid;
error_log {0}/logs/error.log info;
events {{ worker_connections 256; }}
rtmp {{ server {{ listen 127.0.0.1:{1}; chunk_size 4096;
  application live {{ live on; record off; }} }} }}
)",
                                         p.string(), s->puerto_));
  if (auto r = s->reiniciar(); !r) return std::unexpected(r.error());
  return s;
}

std::expected<void, std::string> ServidorNginxRTMP::reiniciar() {
  const fs::path p = carpeta_.ruta();
  OpcionesProceso o;
  o.argumentos = {"nginx", "-p", p.string(), "-c", (p / "nginx.conf").string()};
  o.salida = p / "logs" / "stdout.log";
  auto proceso = ProcesoHijo::lanzar(o);
  if (!proceso) return std::unexpected(proceso.error());
  proceso_.emplace(std::move(*proceso));
  if (!esperarPuerto(puerto_, std::chrono::seconds(20))) {
    detener();
    return std::unexpected("nginx no escucha: " + leerArchivo(p / "logs" / "stdout.log") + registro());
  }
  return {};
}

void ServidorNginxRTMP::detener() { proceso_.reset(); }

std::string ServidorNginxRTMP::url(const std::string& clave) const {
  return fmt::format("rtmp://127.0.0.1:{}/live/{}", puerto_, clave);
}

std::string ServidorNginxRTMP::registro() const { return leerArchivo(carpeta_.ruta() / "logs" / "error.log"); }

std::expected<AutoridadPruebaTLS, std::string> AutoridadPruebaTLS::crear(const fs::path& d) {
  AutoridadPruebaTLS a;
  a.ca = d / "ca.pem";
  a.certificado = d / "servidor.pem";
  a.clave = d / "servidor.key";
  a.certificadoOtroNombre = d / "otro.pem";
  a.claveOtroNombre = d / "otro.key";
  a.certificadoAutofirmado = d / "autofirmado.pem";
  a.claveAutofirmada = d / "autofirmado.key";
  const std::string caKey = (d / "ca.key").string();
  auto paso = [](std::vector<std::string> args) { return correr(std::move(args)); };
  std::expected<void, std::string> r;
  r = paso({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", caKey,
            "-out", a.ca.string(), "-days", "2", "-subj", "/CN=Travia Test CA", "-addext",
            "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
  if (!r) return std::unexpected("CA: " + r.error());
  auto firmado = [&](const fs::path& cert, const fs::path& key, const std::string& cn,
                     const std::string& nombres) -> std::expected<void, std::string> {
    const std::string csr = cert.string() + ".csr";
    const std::string ext = cert.string() + ".ext";
    escribir(ext, "subjectAltName=" + nombres + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    if (auto q = paso({"openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                       "-keyout", key.string(), "-out", csr, "-subj", "/CN=" + cn});
        !q) {
      return q;
    }
    return paso({"openssl", "x509", "-req", "-in", csr, "-CA", a.ca.string(), "-CAkey", caKey, "-CAcreateserial",
                 "-out", cert.string(), "-days", "2", "-extfile", ext});
  };
  if (r = firmado(a.certificado, a.clave, "localhost", "DNS:localhost,IP:127.0.0.1"); !r) return std::unexpected(r.error());
  if (r = firmado(a.certificadoOtroNombre, a.claveOtroNombre, "otro.example", "DNS:otro.example"); !r) {
    return std::unexpected(r.error());
  }
  r = paso({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
            a.claveAutofirmada.string(), "-out", a.certificadoAutofirmado.string(), "-days", "2", "-subj",
            "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
  if (!r) return std::unexpected("autofirmado: " + r.error());
  return a;
}

std::expected<std::unique_ptr<TunelTLS>, std::string> TunelTLS::iniciar(std::uint16_t destino, const fs::path& cert,
                                                                       const fs::path& clave) {
  std::unique_ptr<TunelTLS> t(new TunelTLS());
  const fs::path p = t->carpeta_.ruta();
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
  if (!esperarPuerto(t->puerto_, std::chrono::seconds(20))) return std::unexpected("stunnel no escucha: " + leerArchivo(p / "stunnel.out"));
  return t;
}

}  // namespace travia::pruebas

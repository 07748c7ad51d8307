/*
 * Makes clips with ffmpeg and offers two loopback servers for them or for raw bytes. One is a
 * python child process that serves a folder over TLS; the other is a thread that accepts sockets
 * and then stays quiet or sends fixed bytes. The quiet server keeps each accepted descriptor open
 * until its destructor, which joins the thread before it closes them.
 */
#include "testing/player/MediosReproductorPrueba.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

namespace travia::pruebas {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> generarMedio(const fs::path& carpeta, const std::string& nombre,
                                                  const std::vector<std::string>& argumentos) {
  const fs::path salida = carpeta / nombre;
  OpcionesProceso o;
  o.argumentos = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
  o.argumentos.insert(o.argumentos.end(), argumentos.begin(), argumentos.end());
  o.argumentos.push_back(salida.string());
  // For a clip "a.mp4" this is "a.mp4.log", which the error below quotes when ffmpeg exits with a
  // non-zero code.
  o.salida = carpeta / (nombre + ".log");
  auto r = ejecutarProceso(o, std::chrono::seconds(120));
  if (!r) return std::unexpected(r.error());
  if (r->codigo != 0) return std::unexpected("ffmpeg: " + leerArchivo(o.salida));
  return salida;
}

namespace {
// The arguments are read by position, so their order must match the one iniciar builds: port,
// folder, certificate, key.
constexpr const char* kServidorPython = R"(
import functools, http.server, ssl, sys
puerto, raiz, cert, clave = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
class Manejador(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *a):
        pass
srv = http.server.ThreadingHTTPServer(('127.0.0.1', puerto), functools.partial(Manejador, directory=raiz))
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, clave)
srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
srv.serve_forever()
)";
}  // namespace

std::expected<std::unique_ptr<ServidorHTTPS>, std::string> ServidorHTTPS::iniciar(const fs::path& raiz,
                                                                                  const fs::path& certificado,
                                                                                  const fs::path& clave) {
  std::unique_ptr<ServidorHTTPS> s(new ServidorHTTPS());
  // Chosen before the launch because the child receives it on its command line.
  s->puerto_ = puertoLibre();
  OpcionesProceso o;
  o.argumentos = {"python3", "-c", kServidorPython, std::to_string(s->puerto_), raiz.string(), certificado.string(),
                  clave.string()};
  auto p = ProcesoHijo::lanzar(o);
  if (!p) return std::unexpected(p.error());
  s->proceso_.emplace(std::move(*p));
  if (!esperarEscucha(s->puerto_, std::chrono::seconds(20), &*s->proceso_))
    return std::unexpected("the HTTPS server did not start");
  return s;
}

std::string ServidorHTTPS::url(const std::string& ruta) const {
  return fmt::format("https://127.0.0.1:{}/{}", puerto_, ruta);
}

ServidorCallado::ServidorCallado(std::string bytes) : bytes_(std::move(bytes)) {
  escucha_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  dir.sin_port = 0;
  ::bind(escucha_, reinterpret_cast<sockaddr*>(&dir), sizeof(dir));
  ::listen(escucha_, 8);
  socklen_t largo = sizeof(dir);
  ::getsockname(escucha_, reinterpret_cast<sockaddr*>(&dir), &largo);
  // The bind asked for port 0, so the real number is known only after getsockname, in network byte
  // order.
  puerto_ = ntohs(dir.sin_port);
  hilo_ = std::thread([this] {
    while (!parar_.load()) {
      pollfd p{escucha_, POLLIN, 0};
      // The 50 ms limit bounds how long an idle thread takes to notice parar_.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      if (!bytes_.empty()) {
        // Reads the request first, as a server would.
        char pedido[4096];
        pollfd q{c, POLLIN, 0};
        // A client that sends nothing within 2 s gets the bytes anyway.
        if (::poll(&q, 1, 2000) > 0) static_cast<void>(::recv(c, pedido, sizeof(pedido), 0));
        std::size_t enviados = 0;
        while (enviados < bytes_.size()) {
          // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
          // closed connection into an error instead of a SIGPIPE that would end the process.
          const auto n = ::send(c, bytes_.data() + enviados, bytes_.size() - enviados, MSG_NOSIGNAL);
          if (n <= 0) break;
          enviados += static_cast<std::size_t>(n);
        }
      }
      // Kept open here, so the client sees silence and not a hang-up. The count rises after the
      // bytes were sent.
      clientes_.push_back(c);
      aceptadas_.fetch_add(1);
    }
  });
}

ServidorCallado::~ServidorCallado() {
  // The thread uses escucha_ and appends to clientes_, so it has to end before either is touched
  // here.
  parar_.store(true);
  if (hilo_.joinable()) hilo_.join();
  for (int c : clientes_) ::close(c);
  if (escucha_ >= 0) ::close(escucha_);
}

}  // namespace travia::pruebas

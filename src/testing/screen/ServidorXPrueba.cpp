/*
 * Runs the two helper processes of the screen tests and talks to them over pipes. The X server
 * starts first: it reports its display number through an inherited pipe, and the name built from
 * it goes into the environment snapshot until the owning object is destroyed. The window client is
 * then spawned for a display given by name, with its standard input and output tied to this
 * process. Each command to it is one line out and one line back, read with the same deadline-bound
 * line reader that waits for the display number.
 */
#include "testing/screen/ServidorXPrueba.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>

namespace travia::pruebas {

namespace {

// Reads one line from `fd` within `plazo`; nothing on time-out or end of file.
std::optional<std::string> leerLinea(int fd, std::string& pendiente, std::chrono::milliseconds plazo) {
  // The deadline is fixed once, so text that trickles in without a newline cannot stretch the
  // wait.
  const auto fin = std::chrono::steady_clock::now() + plazo;
  for (;;) {
    // The buffer is searched before reading, because one read may bring more than a line: "ok
    // 1\nok 2\n" returns "ok 1" and leaves "ok 2\n" for the next call.
    if (auto p = pendiente.find('\n'); p != std::string::npos) {
      std::string linea = pendiente.substr(0, p);
      pendiente.erase(0, p + 1);
      return linea;
    }
    const auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now());
    if (resto.count() <= 0) return std::nullopt;
    pollfd pf{fd, POLLIN, 0};
    // A time-out and an interrupted poll both go back to the top, where the time left decides
    // whether to give up.
    if (poll(&pf, 1, static_cast<int>(resto.count())) <= 0) continue;
    char b[512];
    const auto n = read(fd, b, sizeof b);
    if (n <= 0) return std::nullopt;
    pendiente.append(b, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::expected<ServidorXPrueba, std::string> ServidorXPrueba::iniciar(int ancho, int alto) {
  int tubo[2];
  if (pipe(tubo) != 0) return std::unexpected(fmt::format("pipe: {}", std::strerror(errno)));
  fcntl(tubo[0], F_SETFD, FD_CLOEXEC);
  OpcionesProceso o;
  // The write end is inherited by Xvfb, which writes its display number there.
  o.argumentos = {"Xvfb",      "-displayfd", std::to_string(tubo[1]),
                  "-screen",   "0",          fmt::format("{}x{}x24", ancho, alto),
                  "-nolisten", "tcp",        "-noreset"};
  auto proceso = ProcesoHijo::lanzar(o);
  // The parent must drop its copy of the write end, or a server that exits without writing would
  // look silent for 10 seconds instead of giving end of file at once.
  close(tubo[1]);
  if (!proceso) {
    close(tubo[0]);
    return std::unexpected(proceso.error());
  }
  std::string pendiente;
  auto linea = leerLinea(tubo[0], pendiente, std::chrono::seconds(10));
  close(tubo[0]);
  if (!linea || linea->empty()) return std::unexpected("Xvfb no dio su número de display");
  const std::string display = ":" + *linea;
  // Two copies of the snapshot: one gets the new DISPLAY, the other stays as it was for the
  // destructor to put back.
  auto mapa = plataforma::Entorno::instantanea();
  auto anterior = mapa;
  mapa["DISPLAY"] = display;
  plataforma::Entorno::reemplazar(std::move(mapa));
  return ServidorXPrueba(std::move(*proceso), display, std::move(anterior));
}

ServidorXPrueba::~ServidorXPrueba() {
  // Empty in a moved-from object, so only the last owner restores the environment. This body runs
  // before the members are destroyed, so DISPLAY is put back before proceso_ goes.
  if (anterior_) plataforma::Entorno::reemplazar(std::move(*anterior_));
}

std::expected<ClienteVentanasPrueba, std::string> ClienteVentanasPrueba::iniciar(const std::string& display) {
  int entrada[2];
  int salida[2];
  // Close-on-exec keeps the originals out of the client, which gets only the dup2 copies on 0 and
  // 1. If it inherited entrada[1], it would hold its own input open and never see the end of it.
  if (pipe2(entrada, O_CLOEXEC) != 0) return std::unexpected("pipe");
  if (pipe2(salida, O_CLOEXEC) != 0) {
    close(entrada[0]);
    close(entrada[1]);
    return std::unexpected("pipe");
  }
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  posix_spawn_file_actions_adddup2(&acciones, entrada[0], 0);
  posix_spawn_file_actions_adddup2(&acciones, salida[1], 1);
  std::string programa = TRAVIA_CLIENTE_VENTANAS;
  std::vector<char*> argv{programa.data(), nullptr};
  std::string var = "DISPLAY=" + display;
  // The client's whole environment is this one variable; nothing else is inherited.
  std::vector<char*> envp{var.data(), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, programa.c_str(), &acciones, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&acciones);
  close(entrada[0]);
  close(salida[1]);
  if (rc != 0) {
    close(entrada[1]);
    close(salida[0]);
    return std::unexpected(fmt::format("no se pudo lanzar {}: {}", programa, std::strerror(rc)));
  }
  return ClienteVentanasPrueba(pid, entrada[1], salida[0]);
}

// The source is left with -1 everywhere, so its destructor neither closes the pipes nor waits for
// and kills the client that now belongs to the new object.
ClienteVentanasPrueba::ClienteVentanasPrueba(ClienteVentanasPrueba&& otro) noexcept
    : pid_(std::exchange(otro.pid_, -1)),
      entrada_(std::exchange(otro.entrada_, -1)),
      salida_(std::exchange(otro.salida_, -1)),
      pendiente_(std::move(otro.pendiente_)) {}

ClienteVentanasPrueba::~ClienteVentanasPrueba() {
  if (entrada_ >= 0) close(entrada_);  // end of input: the client leaves by itself
  if (salida_ >= 0) close(salida_);
  if (pid_ > 0) {
    // Up to 200 rounds of 5 ms, about one second, for the client to leave; after that it is killed
    // and still waited for, so no zombie stays behind.
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      poll(nullptr, 0, 5);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::optional<std::string> ClienteVentanasPrueba::enviar(const std::string& linea) {
  const std::string l = linea + "\n";
  if (write(entrada_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) return std::nullopt;
  return leerLinea(salida_, pendiente_, std::chrono::seconds(10));
}

std::uint32_t ClienteVentanasPrueba::crear(const std::string& clave, int x, int y, int w, int h, std::uint32_t rgb,
                                           const std::string& titulo, const std::string& tipo, pid_t pid) {
  // The title goes last because it may hold spaces. Key "v" at 10,20, size 300x200, colour
  // 0x00ff00 and the defaults give "crear v 10 20 300 200 normal 0 00ff00 -".
  auto r = enviar(fmt::format("crear {} {} {} {} {} {} {} {:06x} {}", clave, x, y, w, h, tipo, pid, rgb, titulo));
  if (!r || !r->starts_with("ok ")) return 0;
  return static_cast<std::uint32_t>(std::stoul(r->substr(3)));
}

bool ClienteVentanasPrueba::orden(const std::string& linea) {
  auto r = enviar(linea);
  return r && r->starts_with("ok");
}

}  // namespace travia::pruebas

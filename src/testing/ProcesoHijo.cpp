/*
 * Starts child processes with posix_spawnp and waits for them against deadlines. Both lanzar and
 * ejecutarProceso go through lanzarCon, which connects the descriptors, starts the child and feeds
 * it its input. The first returns an owner for the child; the second reads the output until end of
 * file or the deadline, then gives the pid to such an owner so that it is reaped. A pid_ of -1
 * means nothing is left to signal or reap, which matters because the system may reuse a reaped
 * pid.
 */
#include "testing/ProcesoHijo.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <map>

#include <fmt/format.h>

extern char** environ;

namespace travia::pruebas {

namespace {

using Reloj = std::chrono::steady_clock;

// Removals come before additions, so a name in both quitarEntorno and entorno ends up set. The map
// leaves one entry per name.
std::vector<std::string> entornoHijo(const OpcionesProceso& o) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view linea(*e);
    auto igual = linea.find('=');
    if (igual != std::string_view::npos) vars[std::string(linea.substr(0, igual))] = std::string(linea.substr(igual + 1));
  }
  for (const auto& q : o.quitarEntorno) vars.erase(q);
  for (const auto& [k, v] : o.entorno) vars[k] = v;
  std::vector<std::string> r;
  for (const auto& [k, v] : vars) r.push_back(k + "=" + v);
  return r;
}

// Follows the shell's convention: exit status 3 gives 3, and death by SIGKILL (9) gives 137.
std::optional<int> estadoDe(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

struct Lanzado {
  pid_t pid;
  int salidaLectura;  // -1 unless standard output was asked for through a pipe
};

std::expected<Lanzado, std::string> lanzarCon(const OpcionesProceso& o, bool capturar) {
  if (o.argumentos.empty()) return std::unexpected("sin programa");
  int entrada[2];
  // With O_CLOEXEC the child keeps only the copies made by dup2. If it inherited the write end of
  // its own input, it would never see end of file there.
  if (pipe2(entrada, O_CLOEXEC) != 0) return std::unexpected(fmt::format("pipe: {}", std::strerror(errno)));
  int salida[2] = {-1, -1};
  if (capturar && pipe2(salida, O_CLOEXEC) != 0) {
    close(entrada[0]);
    close(entrada[1]);
    return std::unexpected(fmt::format("pipe: {}", std::strerror(errno)));
  }

  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  posix_spawn_file_actions_adddup2(&acciones, entrada[0], 0);
  const std::string rutaSalida = o.salida.empty() ? std::string("/dev/null") : o.salida.string();
  if (capturar) {
    posix_spawn_file_actions_adddup2(&acciones, salida[1], 1);
    // When capturing, standard error goes to the file or /dev/null, so it never mixes with the
    // piped output.
    posix_spawn_file_actions_addopen(&acciones, 2, rutaSalida.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  } else {
    posix_spawn_file_actions_addopen(&acciones, 1, rutaSalida.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Must follow the open of descriptor 1, since it copies whatever 1 refers to at that point.
    posix_spawn_file_actions_adddup2(&acciones, 1, 2);
  }
  // The child starts its own process group so that a test's Ctrl-C does not reach it before we stop it.
  posix_spawnattr_t atributos;
  posix_spawnattr_init(&atributos);
  short banderas = POSIX_SPAWN_SETPGROUP;
  std::vector<std::string> argumentos = o.argumentos;
  if (o.limiteTamanoArchivo) {
    // The limit is set by the child on itself (setrlimit) before it runs the program.
    argumentos.insert(argumentos.begin(), {"prlimit", fmt::format("--fsize={}", *o.limiteTamanoArchivo), "--"});
    // An ignored signal stays ignored across exec, so without this reset a child of a process that
    // ignores SIGXFSZ would see failed writes instead of being ended by the signal.
    sigset_t porDefecto;
    sigemptyset(&porDefecto);
    sigaddset(&porDefecto, SIGXFSZ);
    posix_spawnattr_setsigdefault(&atributos, &porDefecto);
    banderas |= POSIX_SPAWN_SETSIGDEF;
  }
  posix_spawnattr_setflags(&atributos, banderas);
  posix_spawnattr_setpgroup(&atributos, 0);

  // argv and envp only borrow the characters of argumentos and entorno, so both vectors must stay
  // unchanged until posix_spawnp returns.
  std::vector<char*> argv;
  for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  auto entorno = entornoHijo(o);
  std::vector<char*> envp;
  for (auto& e : entorno) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &acciones, &atributos, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&acciones);
  posix_spawnattr_destroy(&atributos);
  close(entrada[0]);
  // The parent's copy of the write end has to go, or reading the output would never reach end of
  // file.
  if (capturar) close(salida[1]);
  // posix_spawnp returns the error number itself, so rc is reported rather than errno.
  if (rc != 0) {
    close(entrada[1]);
    if (capturar) close(salida[0]);
    return std::unexpected(fmt::format("no se pudo lanzar {}: {}", o.argumentos[0], std::strerror(rc)));
  }
  // Inputs here are a few bytes (a password, a secret): far below the pipe's buffer, so this cannot block.
  std::size_t escrito = 0;
  while (escrito < o.entrada.size()) {
    const auto n = write(entrada[1], o.entrada.data() + escrito, o.entrada.size() - escrito);
    if (n <= 0) break;
    escrito += static_cast<std::size_t>(n);
  }
  // Closing gives the child end of file, which programs that read all their input wait for.
  close(entrada[1]);
  return Lanzado{pid, capturar ? salida[0] : -1};
}

}  // namespace

std::expected<ProcesoHijo, std::string> ProcesoHijo::lanzar(const OpcionesProceso& opciones) {
  auto l = lanzarCon(opciones, false);
  if (!l) return std::unexpected(l.error());
  return ProcesoHijo(l->pid);
}

ProcesoHijo& ProcesoHijo::operator=(ProcesoHijo&& otro) noexcept {
  if (this != &otro) {
    // The child held so far is stopped before its pid is overwritten, so this assignment can block
    // for the default wait of detener.
    detener();
    pid_ = std::exchange(otro.pid_, -1);
  }
  return *this;
}

std::optional<int> ProcesoHijo::esperar(std::chrono::milliseconds plazo) {
  if (pid_ <= 0) return std::nullopt;
  const auto fin = Reloj::now() + plazo;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      return estadoDe(status);
    }
    if (r < 0) {
      pid_ = -1;
      return std::nullopt;
    }
    // Checked after waitpid, so a zero plazo still asks once whether the child has ended.
    if (Reloj::now() >= fin) return std::nullopt;
    // No portable way to wait on a child with a deadline; a short poll keeps the wait bounded.
    poll(nullptr, 0, 5);
  }
}

std::optional<int> ProcesoHijo::terminar(std::chrono::milliseconds plazo) {
  if (pid_ <= 0) return std::nullopt;
  kill(pid_, SIGTERM);
  return esperar(plazo);
}

void ProcesoHijo::detener(std::chrono::milliseconds plazo) {
  if (pid_ <= 0) return;
  // Copied because esperar sets pid_ to -1 once it reaps the child.
  const pid_t pid = pid_;
  kill(pid, SIGTERM);
  if (esperar(plazo)) return;
  kill(pid, SIGKILL);
  int status = 0;
  // SIGKILL cannot be caught or ignored, which is why this wait has no deadline.
  waitpid(pid, &status, 0);
  pid_ = -1;
}

std::expected<ResultadoProceso, std::string> ejecutarProceso(OpcionesProceso opciones,
                                                             std::chrono::milliseconds plazo) {
  auto l = lanzarCon(opciones, true);
  if (!l) return std::unexpected(l.error());
  const auto fin = Reloj::now() + plazo;
  ResultadoProceso r;
  bool vencido = false;
  for (;;) {
    const auto queda = std::chrono::duration_cast<std::chrono::milliseconds>(fin - Reloj::now()).count();
    // Less than one millisecond left truncates to 0 and counts as expired. A negative value must
    // not reach poll, which would take it as no limit.
    if (queda <= 0) {
      vencido = true;
      break;
    }
    pollfd p{l->salidaLectura, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(queda)) <= 0) continue;
    char bloque[4096];
    const auto n = read(l->salidaLectura, bloque, sizeof bloque);
    if (n <= 0) break;
    r.salida.append(bloque, static_cast<std::size_t>(n));
  }
  close(l->salidaLectura);
  ProcesoHijo hijo(l->pid);
  if (vencido) {
    // SIGTERM, one immediate check, then SIGKILL. The output read so far is returned with codigo
    // still -1.
    hijo.detener(std::chrono::milliseconds(0));
    return r;
  }
  // A child may close its output before it exits, so it gets the time that remains. If that runs
  // out, codigo stays -1 and the destructor of hijo stops it.
  const auto queda = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(fin - Reloj::now()),
                              std::chrono::milliseconds(0));
  if (auto codigo = hijo.esperar(queda)) r.codigo = *codigo;
  return r;
}

// Tries it with a real command, so a missing unshare and a refused namespace both give false.
bool montajesPropiosPosibles() {
  OpcionesProceso o;
  o.argumentos = enMontajesPropios({"true"});
  const auto r = ejecutarProceso(std::move(o), std::chrono::seconds(30));
  return r && r->codigo == 0;
}

std::vector<std::string> enMontajesPropios(std::vector<std::string> argumentos) {
  argumentos.insert(argumentos.begin(), {"unshare", "-m", "--propagation", "private"});
  return argumentos;
}

}  // namespace travia::pruebas

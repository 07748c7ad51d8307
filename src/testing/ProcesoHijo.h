#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace travia::pruebas {

// How to start a helper program of a test (a service, a command-line tool).
struct OpcionesProceso {
  std::vector<std::string> argumentos;                               // argumentos[0] is looked up in PATH
  std::vector<std::pair<std::string, std::string>> entorno;          // set on top of this process's environment
  std::vector<std::string> quitarEntorno;                            // removed from it
  std::string entrada;                                               // written to standard input, then closed
  std::filesystem::path salida;                                      // stdout + stderr; empty: /dev/null
  // The child's file-size limit in bytes (ulimit -f), with SIGXFSZ at its default as a shell starts a
  // program, whatever this process does with it; none: this process's limit and disposition.
  std::optional<std::uint64_t> limiteTamanoArchivo;
};

struct ResultadoProceso {
  int codigo = -1;     // exit status; -1 when it had to be killed at the deadline
  std::string salida;  // standard output only
};

// Runs a command to completion, capturing its standard output, killing it if it outlives `plazo`.
std::expected<ResultadoProceso, std::string> ejecutarProceso(OpcionesProceso opciones,
                                                             std::chrono::milliseconds plazo);

// Whether a child may have a mount namespace of its own here (a small disk of its own to fill): it needs root
// or user namespaces, which a machine may not grant.
bool montajesPropiosPosibles();
// The command `argumentos`, run in a mount namespace of its own whose mounts no other process sees.
std::vector<std::string> enMontajesPropios(std::vector<std::string> argumentos);

// A child process owned by a test: stopped by its PID, with bounded waits, when the owner ends.
// Thread: one owner thread.
class ProcesoHijo {
 public:
  static std::expected<ProcesoHijo, std::string> lanzar(const OpcionesProceso& opciones);

  ProcesoHijo(ProcesoHijo&& otro) noexcept : pid_(std::exchange(otro.pid_, -1)) {}
  ProcesoHijo& operator=(ProcesoHijo&& otro) noexcept;
  ProcesoHijo(const ProcesoHijo&) = delete;
  ProcesoHijo& operator=(const ProcesoHijo&) = delete;
  ~ProcesoHijo() { detener(); }

  pid_t pid() const { return pid_; }

  // The exit status once the process has ended within `plazo` (128 + signal for a killed one), else none.
  std::optional<int> esperar(std::chrono::milliseconds plazo);

  // SIGTERM, then the exit status once it has ended within `plazo`; none while it still runs (the
  // owner's end then stops it for good).
  std::optional<int> terminar(std::chrono::milliseconds plazo);
  // SIGTERM, then SIGKILL if it has not ended within `plazo`; always reaps the child.
  void detener(std::chrono::milliseconds plazo = std::chrono::seconds(3));

 private:
  friend std::expected<ResultadoProceso, std::string> ejecutarProceso(OpcionesProceso, std::chrono::milliseconds);
  explicit ProcesoHijo(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;
};

}  // namespace travia::pruebas

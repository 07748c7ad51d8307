#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "platform/env/Entorno.h"
#include "testing/ProcesoHijo.h"

namespace travia::pruebas {

// An Xvfb of the test's own on a display number the server picks
// (-displayfd), so parallel runs never clash. While it lives, DISPLAY in the
// environment snapshot names it.
// Thread: one owner thread.
class ServidorXPrueba {
 public:
  static std::expected<ServidorXPrueba, std::string> iniciar(int ancho = 1280, int alto = 720);
  ServidorXPrueba(ServidorXPrueba&& otro) noexcept
      : proceso_(std::move(otro.proceso_)),
        display_(std::move(otro.display_)),
        anterior_(std::exchange(otro.anterior_, std::nullopt)) {}
  ServidorXPrueba& operator=(ServidorXPrueba&&) = delete;
  ~ServidorXPrueba();

  const std::string& display() const { return display_; }
  pid_t pid() const { return proceso_.pid(); }

 private:
  ServidorXPrueba(ProcesoHijo proceso, std::string display, plataforma::Entorno::Mapa anterior)
      : proceso_(std::move(proceso)), display_(std::move(display)), anterior_(std::move(anterior)) {}
  ProcesoHijo proceso_;
  std::string display_;
  std::optional<plataforma::Entorno::Mapa> anterior_;
};

// The helper X client (travia_cliente_ventanas), driven line by line. Its
// windows belong to its own process, as another program's would.
// Thread: one owner thread.
class ClienteVentanasPrueba {
 public:
  static std::expected<ClienteVentanasPrueba, std::string> iniciar(const std::string& display);
  ClienteVentanasPrueba(ClienteVentanasPrueba&& otro) noexcept;
  ClienteVentanasPrueba& operator=(ClienteVentanasPrueba&&) = delete;
  ~ClienteVentanasPrueba();

  pid_t pid() const { return pid_; }

  // Window types: normal, dialogo, dock, toolbar, override, oculta (not
  // mapped), sin (no type property). `pid` 0: the client's own; -1: no
  // _NET_WM_PID at all. Title "-": none. Returns the window id, 0 on failure.
  std::uint32_t crear(const std::string& clave, int x, int y, int w, int h, std::uint32_t rgb,
                      const std::string& titulo = "-", const std::string& tipo = "normal", pid_t pid = 0);
  // Any other command of the client ("color v 00ff00", "puntero 10 10",
  // "destruir v"); true when it answered ok.
  bool orden(const std::string& linea);

 private:
  ClienteVentanasPrueba(pid_t pid, int entrada, int salida) : pid_(pid), entrada_(entrada), salida_(salida) {}
  std::optional<std::string> enviar(const std::string& linea);
  pid_t pid_ = -1;
  int entrada_ = -1;
  int salida_ = -1;
  std::string pendiente_;
};

}  // namespace travia::pruebas

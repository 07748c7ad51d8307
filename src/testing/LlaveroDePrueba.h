#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/ProcesoHijo.h"

namespace travia::pruebas {

// A private D-Bus session bus with a throw-away, unlocked gnome-keyring, started once per test process and
// stopped (by PID) when the process ends. It points this process's DBUS_SESSION_BUS_ADDRESS at that bus,
// so it must be reached before anything in the process talks to a session bus.
// Thread: test thread.
class LlaveroDePrueba {
 public:
  // Starts the services on first use. When they cannot start, `fallo()` says why and tests skip.
  static LlaveroDePrueba& compartido();

  bool disponible() const { return !fallo_; }
  const std::string& fallo() const { return *fallo_; }

  // Runs a command (e.g. secret-tool) against the same bus and keyring.
  ResultadoProceso ejecutar(std::vector<std::string> argumentos, std::string entrada = {}) const;

  ~LlaveroDePrueba();
  LlaveroDePrueba(const LlaveroDePrueba&) = delete;
  LlaveroDePrueba& operator=(const LlaveroDePrueba&) = delete;

 private:
  LlaveroDePrueba();
  std::optional<std::string> arrancar();
  OpcionesProceso opciones(std::vector<std::string> argumentos) const;

  std::filesystem::path carpeta_;
  std::string direccion_;
  std::optional<ProcesoHijo> bus_;
  std::optional<ProcesoHijo> llavero_;
  std::optional<std::string> fallo_;
};

// Skips the current test when the keyring fixture could not start (missing packages), saying why.
#define TRAVIA_REQUIERE_LLAVERO()                                                       \
  do {                                                                                  \
    auto& llaveroDePrueba_ = ::travia::pruebas::LlaveroDePrueba::compartido();          \
    if (!llaveroDePrueba_.disponible()) GTEST_SKIP() << llaveroDePrueba_.fallo();       \
  } while (false)

}  // namespace travia::pruebas

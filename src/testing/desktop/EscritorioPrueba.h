#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/ProcesoHijo.h"
#include "testing/RecursosPrueba.h"

namespace travia::pruebas {

// A private session bus (dbus-daemon) for this test process, which it points DBUS_SESSION_BUS_ADDRESS at;
// stopped by PID at the end.
// Thread: test thread.
class BusSesionPrueba {
 public:
  BusSesionPrueba();
  bool listo() const;
  const std::string& direccion() const { return direccion_; }

 private:
  CarpetaTemporal carpeta_;
  std::string direccion_;
  std::optional<ProcesoHijo> proceso_;
};

// A desktop file browser on a bus: owns org.freedesktop.FileManager1 and notes the URIs each ShowItems asks
// it to show. Serves the bus on a thread of its own.
// Thread: pedidos from any thread.
class NavegadorArchivosFalso {
 public:
  explicit NavegadorArchivosFalso(const std::string& direccionBus);
  ~NavegadorArchivosFalso();
  NavegadorArchivosFalso(const NavegadorArchivosFalso&) = delete;
  NavegadorArchivosFalso& operator=(const NavegadorArchivosFalso&) = delete;

  std::vector<std::string> pedidos() const;

 private:
  struct Estado;
  std::unique_ptr<Estado> estado_;
};

}  // namespace travia::pruebas

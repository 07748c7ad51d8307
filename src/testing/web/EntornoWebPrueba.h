#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/queues/ColaPrincipal.h"
#include "testing/ProcesoHijo.h"

namespace travia::pruebas {

// Readies the web engine for a test program, as the application does before
// its Qt application exists, with the browser sandbox off (the tests run as
// root, where the sandbox refuses to start), and has the Qt application
// deleted once the program's tests are over, as the application's own ends
// with main: the engine's threads then stop before the program exits. Call it
// during static initialisation of the test file, before any test can make a
// Qt application.
// Thread: the program's first thread.
void prepararWebPrueba();

// Makes the off-screen Qt GUI application on the calling thread when none
// exists; false (the test should skip) when one exists on another thread or
// the web engine cannot run in it.
// Thread: the test's thread.
bool asegurarAplicacionWeb();

// Runs the Qt event loop until `condicion` holds or `limite` passes; returns
// whether it held.
// Thread: the Qt application's thread.
bool bombearQtHasta(const std::function<bool()>& condicion, std::chrono::milliseconds limite);

struct ProcesoDescendiente {
  int pid = 0;
  int nivel = 1;  // 1 for a child, 2 for a grandchild, ...
  double cpuSegundos = 0;
  std::string orden;  // command line, arguments separated by NUL
  std::vector<int> nicesHilos;  // the nice value of each of its threads
};

// The processes below this one, as /proc shows them now.
// Thread: any thread.
std::vector<ProcesoDescendiente> procesosDescendientes();

// Kills (SIGKILL) the page processes this test program's web engine started,
// as a crash would end them; returns how many there were.
// Thread: any thread.
int matarProcesosPagina();

// The main queue on the Qt event loop, as in the application with its window:
// installed for the life of the object, the previous backend comes back after.
// Thread: posting from any thread; made and destroyed on the Qt thread.
class ColaPrincipalQtPrueba final : public plataforma::BackendColaPrincipal {
 public:
  static std::shared_ptr<ColaPrincipalQtPrueba> instalar();
  ~ColaPrincipalQtPrueba() override;
  bool async(plataforma::Tarea tarea) override;
  bool despuesDe(std::uint64_t esperaNs, plataforma::Tarea tarea) override;
  bool estaEnCola() const override;
  void retirar();

 private:
  std::shared_ptr<plataforma::BackendColaPrincipal> anterior_;
  bool retirada_ = false;
};

// A folder served over HTTP on a loopback port by a child process.
// Thread: one owner thread.
class ServidorHttpPrueba {
 public:
  // Nothing when the server did not come up.
  static std::optional<ServidorHttpPrueba> iniciar(const std::filesystem::path& carpeta);
  std::string direccion(const std::string& ruta = "") const;

 private:
  ServidorHttpPrueba(ProcesoHijo proceso, std::uint16_t puerto) : proceso_(std::move(proceso)), puerto_(puerto) {}
  ProcesoHijo proceso_;
  std::uint16_t puerto_ = 0;
};

// A loopback listener that takes connections and never answers, for a page
// that never finishes loading.
// Thread: one owner thread.
class EscuchaMudaPrueba {
 public:
  EscuchaMudaPrueba();
  ~EscuchaMudaPrueba();
  EscuchaMudaPrueba(const EscuchaMudaPrueba&) = delete;
  EscuchaMudaPrueba& operator=(const EscuchaMudaPrueba&) = delete;
  bool valida() const { return descriptor_ >= 0; }
  std::string direccion() const;

 private:
  int descriptor_ = -1;
  std::uint16_t puerto_ = 0;
};

}  // namespace travia::pruebas

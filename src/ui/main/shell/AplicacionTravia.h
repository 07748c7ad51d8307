#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "engine/DependenciasMotor.h"
#include "engine/sessions/ControlVivo.h"
#include "ui/base/ContextoVentana.h"
#include "ui/base/Costuras.h"

class QIcon;

namespace travia {

class AlmacenClaves;
class MotorTravia;
class TraduccionesQt;
class VentanaPrincipal;

// The program's icon: the logo among the resources, centred in a square;
// none when the logo is missing.
QIcon iconoPrograma();

// The question quitting asks while the engine is on air or recording; none
// when nothing runs or there is no engine.
std::optional<Pregunta> preguntaAlSalir(const MotorTravia* motor);

// The application with its window: owns the one engine, the streaming control
// over it and the main window for the life of the run. The window's first
// showing runs the start-up hook (the self-test when TRAVIA_PRUEBA is set);
// closing the window asks first while live. Needs the QApplication.
// Thread: main thread (the Qt GUI thread, which is also the main queue).
class AplicacionTravia {
 public:
  explicit AplicacionTravia(DependenciasMotor dependencias, Costuras costuras = Costuras::predeterminadas());
  ~AplicacionTravia();  // terminar()
  AplicacionTravia(const AplicacionTravia&) = delete;
  AplicacionTravia& operator=(const AplicacionTravia&) = delete;

  ContextoVentana& contexto() { return contexto_; }
  VentanaPrincipal& ventana() { return *ventana_; }
  Costuras& costuras() { return costuras_; }

  // The quit confirmation: true when the program may quit.
  bool puedeSalir();
  // Quits without asking (the self-test's end, the session's end request),
  // closing the modal dialogs open, the quit question among them.
  void salirSinPreguntar();
  // Stops streaming and recording, waits for the recordings to be finished,
  // saves both documents and stops everything. Once; later calls do nothing.
  void terminar();

  // The whole program with a window: the application object, this, the event
  // loop, then terminar(). `claves` becomes the process's key store once the
  // main queue runs on Qt's loop.
  static int ejecutar(int argc, char** argv, std::shared_ptr<AlmacenClaves> claves);

  // How long the program has to end in order once the session asks it to (SIGINT, SIGTERM), with or
  // without a window: the orderly end of a show without recordings takes well under a second, so one that
  // has not ended by then is stuck (in a long start, a source that does not answer) and ends anyway.
  // Finishing recordings waits for their files up to the control's own limit of 30 s, and gets longer.
  static constexpr std::chrono::seconds kPlazoTerminar{3};
  static constexpr std::chrono::seconds kPlazoGrabaciones = ControlVivo::kPlazoGrabaciones;

 private:
  void alMostrar();
  // Asks the end request's watcher for the time this end needs.
  void pedirPlazo();

  Costuras costuras_;
  ContextoVentana contexto_;
  std::unique_ptr<PuenteMotor> puente_;
  std::unique_ptr<TraduccionesQt> traduccionesQt_;
  std::unique_ptr<VentanaPrincipal> ventana_;
  bool sinPreguntar_ = false;
  bool terminada_ = false;
};

}  // namespace travia

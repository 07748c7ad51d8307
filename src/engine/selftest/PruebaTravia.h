#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Orientacion.h"
#include "foundation/ValorAjuste.h"
#include "foundation/Uuid.h"

namespace travia {

class ControlVivo;
class MotorTravia;

// The self-test: driven by environment variables, it builds a small show on both canvases, streams it to
// three RTMP listeners on the loopback address, records both canvases, writes what it measured to
// "informe.txt" (the same lines it prints; a write that fails is told on standard error and fails the
// program's exit status) and asks the program to quit. Everything goes through the
// engine's own operations, as an operator's edits would.
//
//   TRAVIA_PRUEBA         present (any value): the program runs the self-test
//   TRAVIA_PRUEBA_SALIDA  folder of the report and the recordings (else the temporary folder)
//   TRAVIA_VIDEO          a video file added as a media source (else none)
//   TRAVIA_SEGUNDOS       seconds on air (else, or when unreadable, 12)
// Thread: main queue for every member.
class PruebaTravia {
 public:
  static bool activa();
  static std::filesystem::path salida();
  // TRAVIA_SEGUNDOS read as a number; 12 when absent or unreadable.
  static double segundosEnAire();

  // The number of the application's first visible window, when it shows one.
  using NumeroVentana = std::function<std::optional<std::string>()>;

  // Starts the self-test and returns; the later steps run on the main queue, the last one calls `salir`.
  static void ejecutar(const std::shared_ptr<MotorTravia>& motor, const std::shared_ptr<ControlVivo>& control,
                       std::function<void()> salir, NumeroVentana ventana = {});

  // The report so far.
  static const std::vector<std::string>& lineas();
  // The program's exit status once the self-test has ended: 1 when its report could not be written.
  static int codigoSalida();

 private:
  struct Estado;
  static void log(const std::string& texto);
  static std::optional<Uuid> agregarFuente(MotorTravia& motor, const std::string& tipo, const std::string& nombre,
                                           std::optional<Uuid> existente, Orientacion lienzo,
                                           const DiccionarioAjustes& ajustes);
  static void colocarPrimero(MotorTravia& motor, Orientacion lienzo, double x, double y, std::optional<double> escala);
  static void enAire(const std::shared_ptr<Estado>& estado);
  static void detener(const std::shared_ptr<Estado>& estado);
  static void terminar(const std::shared_ptr<Estado>& estado);
};

}  // namespace travia

#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <vector>

#include "platform/camera/DispositivosCamara.h"

namespace travia::plataforma {

// Where a running stream hands its frames and its end. `alCuadro` runs on the
// stream's own thread, one frame at a time; `alPerder` runs there once when
// the device goes away mid-stream, after which no frame follows.
struct ManejadoresCamara {
  std::function<void(CuadroCamara)> alCuadro;
  std::function<void(const FalloCamara&)> alPerder;
};

// A running capture. Destroying it stops the stream: when the destructor
// returns no handler runs any more. Frames already handed out stay valid.
// Thread: created and destroyed on any thread but its own (never from a
// handler).
class FlujoCamara {
 public:
  virtual ~FlujoCamara() = default;
  // What the device actually runs: the format it granted and its frame duration.
  virtual PeticionCamara formatoActivo() const = 0;
};

// What the cameras are and how one is opened: V4L2 on this machine; tests put
// a backend of tables in its place.
// Thread: any thread.
class BackendCamara {
 public:
  virtual ~BackendCamara() = default;

  // The capture nodes, in node order, each with the formats this program can
  // take (see codigoCamaraAdmitido).
  virtual std::vector<DispositivoCamara> dispositivos() = 0;
  // Opens the device and starts streaming the requested format; the driver
  // may round the size or duration, which formatoActivo() then tells.
  virtual std::expected<std::unique_ptr<FlujoCamara>, FalloCamara> abrir(const DispositivoCamara& dispositivo,
                                                                         const PeticionCamara& peticion,
                                                                         ManejadoresCamara manejadores) = 0;

  // The process-wide backend: V4L2 under /dev unless replaced.
  static std::shared_ptr<BackendCamara> actual();
  // Puts `nuevo` in place (null: back to V4L2) and returns the one replaced.
  static std::shared_ptr<BackendCamara> reemplazar(std::shared_ptr<BackendCamara> nuevo);
};

}  // namespace travia::plataforma

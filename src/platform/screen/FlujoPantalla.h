#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/screen/ErrorPantalla.h"
#include "platform/video/BufferPixeles.h"

namespace travia::plataforma {

enum class ModoFlujoPantalla {
  pantalla,    // one monitor, everything on it
  ventana,     // one window, with its own content even when covered
  aplicacion,  // the windows of some programs, over black, on one monitor
  vacio,       // no picture at all (audio-only captures)
};

// What a stream captures.
struct FiltroContenido {
  ModoFlujoPantalla modo = ModoFlujoPantalla::pantalla;
  // The monitor's rectangle in root pixels (pantalla and aplicacion).
  int x = 0;
  int y = 0;
  int ancho = 0;
  int alto = 0;
  std::uint32_t ventana = 0;              // ventana
  std::vector<std::string> aplicaciones;  // aplicacion: executable base names
  // pantalla: windows of these processes are left out of the picture; what
  // lies beneath them is composed from the windows under them.
  std::vector<pid_t> procesosExcluidos;
};

// How a stream delivers. The interval is a fraction of a second (as a
// duration value over a timescale), so 60 fps is 1000/60000.
struct ConfiguracionCaptura {
  int ancho = 0;  // output size; window frames larger than it are scaled down into it
  int alto = 0;
  std::int64_t intervaloValor = 1000;
  std::int32_t intervaloEscala = 60000;
  bool cursor = true;
  int profundidadCola = 5;  // frames that may be held by consumers at once
  bool operator==(const ConfiguracionCaptura&) const = default;
};

enum class EstadoFotograma {
  completo,  // a new picture
  inactivo,  // nothing changed since the last one; no buffer
};

// A delivered frame. The buffer's row 0 is the top; BGRA, premultiplied.
struct FotogramaPantalla {
  std::shared_ptr<BufferPixeles> buffer;
  bool opaco = true;
  double tiempo = 0;  // host seconds (CLOCK_MONOTONIC) of the grab
  EstadoFotograma estado = EstadoFotograma::completo;
  // Window mode: the part of the buffer (top-left aligned) the window's
  // content fills, in points of the window, with the factor that turns them
  // into pixels (1 on X11) and the factor the content was scaled down by to
  // fit the output (1 when it fits).
  double contenidoAncho = 0;
  double contenidoAlto = 0;
  double factorEscala = 1;
  double escalaContenido = 1;
};

// A running capture of a monitor, a window or some programs' windows. Each
// stream has its own X connection and its own thread, which paces itself at
// the configured interval, grabs, draws the pointer in and delivers.
//
// Frames and the stop notice are delivered on the stream's thread. Nothing
// is delivered after detener() returns. The stop notice comes once, when the
// stream ends by itself (window destroyed, connection lost), never after
// detener().
// Thread: every member from any thread except the callbacks' own thread for
// detener() (a callback that wants to stop posts the stop elsewhere).
class FlujoPantalla {
 public:
  using AlFotograma = std::function<void(const FotogramaPantalla&)>;
  using AlDetenerse = std::function<void(ErrorPantalla)>;

  static std::shared_ptr<FlujoPantalla> crear(FiltroContenido filtro, ConfiguracionCaptura configuracion,
                                              AlFotograma alFotograma, AlDetenerse alDetenerse);
  ~FlujoPantalla();
  FlujoPantalla(const FlujoPantalla&) = delete;
  FlujoPantalla& operator=(const FlujoPantalla&) = delete;

  // Opens the connection and the resources, then starts the thread. Fails
  // without a thread when the server, an extension or the window is missing.
  std::expected<void, ErrorPantalla> iniciar();
  void detener();
  // New output size or interval from the next frame on; the filter stays.
  void actualizarConfiguracion(const ConfiguracionCaptura& configuracion);

 private:
  struct Estado;
  explicit FlujoPantalla(std::unique_ptr<Estado> estado);
  std::unique_ptr<Estado> estado_;
};

}  // namespace travia::plataforma

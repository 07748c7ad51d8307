#pragma once

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/BloqueAudio.h"
#include "foundation/Idioma.h"
#include "platform/queues/ColaSerie.h"
#include "platform/sound/FlujoMonitorEntrada.h"

namespace travia {

// The sound half of a screen capture: either everything the default output
// plays (its monitor), or the sum of some applications' playback streams,
// each recorded on its own and summed on one timeline 50 ms behind the
// media clock, 10 ms at a time. The set of streams follows the sound server
// as applications start and stop playing; a stream whose recording cannot be
// opened is warned about and tried again every kEsperaReintento seconds.
// Thread: crear and the destructor from one owner thread; blocks are emitted
// and warnings given on the component's own queue, or on the sound thread for
// the monitor. Nothing is emitted once the destructor has returned.
class AudioCapturaPantalla {
 public:
  using Emitir = std::function<void(const BloqueAudio&)>;
  // The operator's warning about the sound, or an empty one once it is all recorded.
  using Avisar = std::function<void(Redaccion)>;
  // How one application stream's recording is opened (the sound layer's, but
  // for tests that make it fail).
  using AbrirEntrada =
      std::function<std::expected<std::unique_ptr<plataforma::FlujoMonitorEntrada>, plataforma::ErrorCapturaSonido>(
          plataforma::FlujoMonitorEntrada::Opciones, plataforma::FlujoMonitorEntrada::AlLeer)>;

  struct Eleccion {
    bool monitorCompleto = false;  // the default output's monitor, our own sound included
    std::string aplicacion;        // only this program's streams (executable base name); empty: any
    bool excluirPropio = true;     // leave out the streams of this process
  };

  static constexpr double kRetraso = 0.05;
  // How long every stream must come on time before the sum waits less.
  static constexpr double kEsperaReduccion = 1.0;
  static constexpr double kPeriodo = 0.01;
  // A tick that comes this late emits only the newest this much; the time
  // before it is skipped, since the mixer would find it too late anyway.
  static constexpr double kMaximoTrasAtasco = 0.1;
  static constexpr double kEsperaReintento = 1.0;

  // Nothing when the sound server does not answer.
  static std::unique_ptr<AudioCapturaPantalla> crear(Eleccion eleccion, Emitir emitir, Avisar avisar = {},
                                                     AbrirEntrada abrir = {});
  ~AudioCapturaPantalla();
  AudioCapturaPantalla(const AudioCapturaPantalla&) = delete;
  AudioCapturaPantalla& operator=(const AudioCapturaPantalla&) = delete;

  // Whether the program plays anything on the sound server now.
  static bool reproduce(const std::string& aplicacion);

  // Streams being recorded now (for tests and diagnostics).
  std::size_t entradasGrabadas() const;

  struct Estado;

 private:
  AudioCapturaPantalla() = default;
  std::shared_ptr<Estado> estado_;
};

}  // namespace travia

#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "foundation/BloqueAudio.h"
#include "foundation/Tamano.h"
#include "foundation/ValorAjuste.h"

namespace travia {

namespace plataforma {
class Imagen;
}

// Where a source delivers its sound; may run on any thread.
using ManejadorAudioFuente = std::function<void(const BloqueAudio&)>;

// What every producer of pictures and/or sound offers the compositor, the
// mixer and the engine: every live source and a scene used as a source.
// Always held through std::shared_ptr (the mixer keeps weak references).
class FuenteMedios {
 public:
  virtual ~FuenteMedios();

  // Thread: a render thread. (0, 0) while the size is not known yet.
  virtual Tamano tamanoNativo() const = 0;
  // Thread: a render thread. Nothing when the source has no picture now.
  virtual std::optional<plataforma::Imagen> imagenActual() = 0;

  // Thread: any thread.
  virtual bool tieneVideo() const = 0;
  virtual bool tieneAudio() const = 0;

  // Thread: any thread, also while the source is delivering sound on another
  // thread. An empty callback stops delivery: later blocks go nowhere.
  virtual ManejadorAudioFuente alAudio() const = 0;
  virtual void establecerAlAudio(ManejadorAudioFuente manejador) = 0;
  // Thread: any thread. Samples of sound (at the mix rate) the source threw
  // away itself because they came too late to be heard at their time, so a
  // mixer strip can count them with its own losses.
  virtual std::int64_t muestrasPerdidas() const { return 0; }

  // Thread: main thread. A source reacts to a changed dictionary by itself.
  virtual DiccionarioAjustes ajustes() const = 0;
  virtual void establecerAjustes(DiccionarioAjustes ajustes) = 0;

  // Thread: main thread. iniciar once right after creation; detener when the
  // source leaves the collection or the application ends.
  virtual void iniciar() = 0;
  virtual void detener() = 0;
};

}  // namespace travia

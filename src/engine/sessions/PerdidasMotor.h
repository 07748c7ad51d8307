#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/sessions/VigiaPerdidas.h"
#include "foundation/Orientacion.h"
#include "platform/queues/VerificadorSecuencia.h"

namespace travia {

class Compositor;
class MezcladorAudio;
class TablaSesiones;

// What the engine tells of sound and frames that never reached the audience:
// the frames the running encoders dropped, and one warning per channel or
// canvas whose losses have gone on for more than a second.
// Thread: main queue (vigilar is checked in debug builds); the dropped frame
// count reads only the session table, which any thread may.
class PerdidasMotor {
 public:
  PerdidasMotor(const MezcladorAudio& mezclador, const Compositor& compositor, const TablaSesiones& sesiones,
                std::function<void(std::string)> avisar);

  // Frames the running encoders of a canvas dropped: the streaming one, the
  // recording one, or both when `transmision` is none.
  std::int64_t fotogramasDescartadosCodificador(Orientacion o, std::optional<bool> transmision = std::nullopt) const;
  // One look at every channel and canvas; called on each beat of the clock.
  void vigilar();

 private:
  const MezcladorAudio& mezclador_;
  const Compositor& compositor_;
  const TablaSesiones& sesiones_;
  std::function<void(std::string)> avisar_;
  VigiaPerdidas vigia_;

  TRAVIA_VERIFICADOR_SECUENCIA(principal_);
};

}  // namespace travia

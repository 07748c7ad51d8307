#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/sessions/VigiaPerdidas.h"
#include "foundation/Idioma.h"
#include "foundation/Orientacion.h"
#include "platform/queues/VerificadorSecuencia.h"

namespace travia {

class Compositor;
class MezcladorAudio;
class SesionCodificacion;
class TablaSesiones;

// What the engine tells of sound and frames that never reached the audience:
// the frames the running encoders dropped, and one warning per channel or
// canvas whose losses matter (VigiaPerdidas.h says when), taken back once the
// loss has stopped, with a line that says so. The first seconds of the show, of a channel and of a
// canvas's encoders are not watched: a start-up stall is nothing the operator
// can act on.
// Thread: main queue (vigilar is checked in debug builds); the dropped frame
// count reads only the session table, which any thread may.
class PerdidasMotor {
 public:
  // `avisar` shows the warning of a cause (a channel or a canvas, named by a
  // key of its own), `retirar` takes it back with the text that tells the
  // loss is over (none for a channel that went away); `reloj` gives seconds
  // on a steady clock (the host's when empty).
  using Avisar = std::function<void(std::string causa, Redaccion texto)>;
  PerdidasMotor(const MezcladorAudio& mezclador, const Compositor& compositor, const TablaSesiones& sesiones,
                Avisar avisar, Avisar retirar, std::function<double()> reloj = {});

  // Frames the running encoders of a canvas dropped: the streaming one, the
  // recording one, or both when `transmision` is none.
  std::int64_t fotogramasDescartadosCodificador(Orientacion o, std::optional<bool> transmision = std::nullopt) const;
  // One look at every channel and canvas; called on each beat of the clock.
  void vigilar();

 private:
  using Sesiones = std::array<std::weak_ptr<SesionCodificacion>, 2>;
  struct Vigilada {
    double desde = 0;  // first seen, or its encoders changed
    Sesiones sesiones;
    bool mostrado = false;
    std::uint64_t pulso = 0;
  };
  void observar(const std::string& clave, std::int64_t total, double porSegundo, Redaccion texto, Redaccion fin,
                const Sesiones* sesiones);
  void retirar(const std::string& clave, Vigilada& v, Redaccion fin);
  Sesiones sesionesDe(Orientacion o) const;

  const MezcladorAudio& mezclador_;
  const Compositor& compositor_;
  const TablaSesiones& sesiones_;
  Avisar avisar_;
  Avisar retirar_;
  std::function<double()> reloj_;
  VigiaPerdidas vigia_;
  std::map<std::string, Vigilada> vigiladas_;
  double ahora_ = 0;
  std::uint64_t pulso_ = 0;

  TRAVIA_VERIFICADOR_SECUENCIA(principal_);
};

}  // namespace travia

#include "engine/sessions/PerdidasMotor.h"

#include <utility>

#include "audio/DecibelesAudio.h"
#include "audio/MezcladorAudio.h"
#include "compositor/LienzoRender.h"
#include "engine/sessions/TablaSesiones.h"
#include "foundation/Enumeracion.h"
#include "foundation/Idioma.h"
#include "output/encoding/SesionCodificacion.h"
#include "platform/clock/RelojHost.h"

namespace travia {

PerdidasMotor::PerdidasMotor(const MezcladorAudio& mezclador, const Compositor& compositor,
                             const TablaSesiones& sesiones, std::function<void(std::string)> avisar)
    : mezclador_(mezclador), compositor_(compositor), sesiones_(sesiones), avisar_(std::move(avisar)) {}

std::int64_t PerdidasMotor::fotogramasDescartadosCodificador(Orientacion o, std::optional<bool> transmision) const {
  std::int64_t total = 0;
  for (const bool deTransmision : {true, false}) {
    if (transmision && *transmision != deTransmision) continue;
    if (auto s = sesiones_.sesion(TablaSesiones::clave(deTransmision, o)))
      total += s->video->estadisticas().fotogramasDescartados;
  }
  return total;
}

void PerdidasMotor::vigilar() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const double ahora = plataforma::segundosDesdeNs(static_cast<std::int64_t>(plataforma::ahoraNs()));
  for (const auto& canal : mezclador_.canales()) {
    const auto total = canal->muestrasTardias() + canal->muestrasDescartadas();
    if (vigia_.observar("canal " + canal->id(), total, frecuenciaAudio, ahora))
      avisar_(T("Canal «{0}»: se está perdiendo sonido; llega tarde al mezclador.", canal->nombre()));
  }
  for (const Orientacion o : {Orientacion::horizontal, Orientacion::vertical}) {
    const auto& lienzo = compositor_.lienzo(o);
    if (!lienzo) continue;
    const auto e = lienzo->estadisticas();
    const auto total = e.cuadrosSaltados + fotogramasDescartadosCodificador(o);
    if (vigia_.observar("lienzo " + std::string(textoDe(o)), total, static_cast<double>(e.fpsObjetivo), ahora))
      avisar_(T("{0}: se están perdiendo fotogramas; la máquina no da abasto.", nombreLienzo(o)));
  }
}

}  // namespace travia

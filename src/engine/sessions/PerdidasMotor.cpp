// What the engine tells of sound and frames that never reached the audience.
#include "audio/DecibelesAudio.h"
#include "audio/MezcladorAudio.h"
#include "engine/MotorTravia.h"
#include "foundation/Enumeracion.h"
#include "foundation/Idioma.h"
#include "output/encoding/SesionCodificacion.h"
#include "platform/clock/RelojHost.h"

namespace travia {

std::int64_t MotorTravia::fotogramasDescartadosCodificador(Orientacion o, std::optional<bool> transmision) const {
  std::int64_t total = 0;
  for (const bool deTransmision : {true, false}) {
    if (transmision && *transmision != deTransmision) continue;
    if (auto s = sesiones_->sesion(TablaSesiones::clave(deTransmision, o)))
      total += s->video->estadisticas().fotogramasDescartados;
  }
  return total;
}

void MotorTravia::vigilarPerdidas() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const double ahora = plataforma::segundosDesdeNs(static_cast<std::int64_t>(plataforma::ahoraNs()));
  for (const auto& canal : mezclador_->canales()) {
    const auto total = canal->muestrasTardias() + canal->muestrasDescartadas();
    if (vigiaPerdidas_.observar("canal " + canal->id(), total, frecuenciaAudio, ahora))
      avisar(T("Canal «{0}»: se está perdiendo sonido; llega tarde al mezclador.", canal->nombre()));
  }
  for (const Orientacion o : {Orientacion::horizontal, Orientacion::vertical}) {
    const auto& lienzo = compositor_->lienzo(o);
    if (!lienzo) continue;
    const auto e = lienzo->estadisticas();
    const auto total = e.cuadrosSaltados + fotogramasDescartadosCodificador(o);
    if (vigiaPerdidas_.observar("lienzo " + std::string(textoDe(o)), total, static_cast<double>(e.fpsObjetivo), ahora))
      avisar(T("{0}: se están perdiendo fotogramas; la máquina no da abasto.", nombreLienzo(o)));
  }
}

}  // namespace travia

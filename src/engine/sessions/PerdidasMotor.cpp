#include "engine/sessions/PerdidasMotor.h"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "audio/DecibelesAudio.h"
#include "audio/MezcladorAudio.h"
#include "compositor/LienzoRender.h"
#include "engine/sessions/TablaSesiones.h"
#include "foundation/Enumeracion.h"
#include "foundation/Idioma.h"
#include "output/encoding/SesionCodificacion.h"
#include "platform/clock/RelojHost.h"

namespace travia {
namespace {

// Not watched this long after the show, a channel or a canvas's encoders
// start: a cold start stalls for a moment (caches, the first encode, threads
// finding their cores) and then runs clean.
constexpr double kArranque = 3.0;

bool mismaSesion(const std::weak_ptr<SesionCodificacion>& a, const std::weak_ptr<SesionCodificacion>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

PerdidasMotor::PerdidasMotor(const MezcladorAudio& mezclador, const Compositor& compositor,
                             const TablaSesiones& sesiones, Avisar avisar, Avisar retirar,
                             std::function<double()> reloj)
    : mezclador_(mezclador),
      compositor_(compositor),
      sesiones_(sesiones),
      avisar_(std::move(avisar)),
      retirar_(std::move(retirar)),
      reloj_(std::move(reloj)) {
  if (!reloj_) reloj_ = [] { return plataforma::segundosDesdeNs(static_cast<std::int64_t>(plataforma::ahoraNs())); };
}

std::int64_t PerdidasMotor::fotogramasDescartadosCodificador(Orientacion o, std::optional<bool> transmision) const {
  std::int64_t total = 0;
  for (const bool deTransmision : {true, false}) {
    if (transmision && *transmision != deTransmision) continue;
    if (auto s = sesiones_.sesion(TablaSesiones::clave(deTransmision, o)))
      total += s->video->estadisticas().fotogramasDescartados;
  }
  return total;
}

PerdidasMotor::Sesiones PerdidasMotor::sesionesDe(Orientacion o) const {
  return {sesiones_.sesion(TablaSesiones::clave(true, o)), sesiones_.sesion(TablaSesiones::clave(false, o))};
}

void PerdidasMotor::vigilar() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  ahora_ = reloj_();
  ++pulso_;
  for (const auto& canal : mezclador_.canales()) {
    // A live source's sound arrives about `latencia` ahead of the mixer's read, so an offset beyond the
    // channel's reach less that much drops it all: the offset is the cause to name, not lateness.
    const double desfase = canal->desfaseSincronizacionMs();
    const double retrasoMaximo = canal->alcanceMs() - MezcladorAudio::latencia * 1000.0;
    observar(
        "canal " + canal->id(), canal->muestrasTardias() + canal->muestrasDescartadas(), frecuenciaAudio,
        [nombre = canal->nombre(), global = canal->global(), desfase, retrasoMaximo]() -> std::string {
          if (desfase > retrasoMaximo)
            return T(
                "Canal «{0}»: se está perdiendo sonido; su desfase de {1} ms lo lleva más allá de lo que el "
                "mezclador puede retrasar ({2} ms).",
                nombreCanalMostrado(nombre, global), fmt::format("{}", desfase),
                fmt::format("{:.0f}", std::floor(retrasoMaximo)));
          return T("Canal «{0}»: se está perdiendo sonido; llega tarde al mezclador.",
                   nombreCanalMostrado(nombre, global));
        },
        [nombre = canal->nombre(), global = canal->global()] {
          return T("Canal «{0}»: el sonido vuelve a llegar a tiempo.", nombreCanalMostrado(nombre, global));
        },
        nullptr);
  }
  for (const Orientacion o : {Orientacion::horizontal, Orientacion::vertical}) {
    const auto& lienzo = compositor_.lienzo(o);
    if (!lienzo) continue;
    const auto e = lienzo->estadisticas();
    const auto sesiones = sesionesDe(o);
    observar(
        "lienzo " + std::string(textoDe(o)), e.cuadrosSaltados + fotogramasDescartadosCodificador(o),
        static_cast<double>(e.fpsObjetivo),
        [o] { return T("{0}: se están perdiendo fotogramas; la máquina no da abasto.", nombreLienzo(o)); },
        [o] { return T("{0}: ya no se pierden fotogramas.", nombreLienzo(o)); }, &sesiones);
  }
  // A channel that went away takes its warning with it.
  for (auto it = vigiladas_.begin(); it != vigiladas_.end();) {
    if (it->second.pulso == pulso_) {
      ++it;
      continue;
    }
    retirar(it->first, it->second, {});
    vigia_.olvidar(it->first);
    it = vigiladas_.erase(it);
  }
}

void PerdidasMotor::retirar(const std::string& clave, Vigilada& v, Redaccion fin) {
  if (!std::exchange(v.mostrado, false)) return;
  retirar_(clave, std::move(fin));
}

void PerdidasMotor::observar(const std::string& clave, std::int64_t total, double porSegundo, Redaccion texto,
                             Redaccion fin, const Sesiones* sesiones) {
  auto [it, nueva] = vigiladas_.try_emplace(clave);
  Vigilada& v = it->second;
  v.pulso = pulso_;
  if (nueva) v.desde = ahora_;
  // Encoders that started or stopped count from zero and stall at their start like the show does.
  if (sesiones && !(mismaSesion(v.sesiones[0], (*sesiones)[0]) && mismaSesion(v.sesiones[1], (*sesiones)[1]))) {
    v.sesiones = *sesiones;
    v.desde = ahora_;
    vigia_.olvidar(clave);
  }
  if (ahora_ - v.desde < kArranque) {
    if (!vigia_.avisoVigente(clave)) retirar(clave, v, std::move(fin));
    return;
  }
  if (vigia_.observar(clave, total, porSegundo, ahora_)) {
    v.mostrado = true;
    avisar_(clave, std::move(texto));
  } else if (!vigia_.avisoVigente(clave)) {
    retirar(clave, v, std::move(fin));
  }
}

}  // namespace travia

// The engine's two documents: writes, their observers, saving and the
// half-second refresh.
#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "audio/MezcladorAudio.h"
#include "engine/MotorTravia.h"
#include "engine/documents/NumerosFinitos.h"
#include "foundation/Idioma.h"
#include "output/encoding/SesionCodificacion.h"
#include "platform/queues/ColaPrincipal.h"

namespace travia {
namespace {

// Seconds, counted from a burst's first change and not restarted by later ones: changes at 0 and
// 0.3 s are both written at 0.8 s.
constexpr double kEsperaGuardado = 0.8;
constexpr double kPeriodoReloj = 0.5;

}  // namespace

const Perfil& MotorTravia::perfil() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return perfil_;
}

bool MotorTravia::modificarPerfil(const std::function<void(Perfil&)>& cambio) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  // The change runs on a copy, so a refused result leaves perfil_ as it was and the old value
  // remains for comparison.
  Perfil nuevo = perfil_;
  cambio(nuevo);
  return establecerPerfil(std::move(nuevo));
}

bool MotorTravia::establecerPerfil(Perfil nuevo) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (!documentoGuardable(nuevo)) return false;
  // An equal value counts as accepted, yet causes no save, no observer call and no new version.
  if (nuevo == perfil_) return true;
  // The new value must be in place before the observer runs, because saving and applying both read
  // perfil_; the old one serves only to tell what changed.
  Perfil anterior = std::exchange(perfil_, std::move(nuevo));
  alCambiarPerfil(anterior);
  return true;
}

const Coleccion& MotorTravia::coleccion() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return coleccion_;
}

bool MotorTravia::modificarColeccion(const std::function<void(Coleccion&)>& cambio) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  Coleccion nueva = coleccion_;
  cambio(nueva);
  return establecerColeccion(std::move(nueva));
}

bool MotorTravia::establecerColeccion(Coleccion nueva) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (!documentoGuardable(nueva)) return false;
  if (nueva == coleccion_) return true;
  Coleccion anterior = std::exchange(coleccion_, std::move(nueva));
  alCambiarColeccion(anterior);
  return true;
}

void MotorTravia::alCambiarPerfil(const Perfil& anterior) {
  guardarPerfil();
  const Perfil& nuevo = perfil_;
  // While streaming or recording the canvases keep their formats, though the new ones are already
  // saved. When idle, sincronizar() follows the format changes so that the scenes take the new
  // sizes.
  if (anterior.video != nuevo.video && !estadoVivo_.transmitiendo && !estadoVivo_.grabando) {
    compositor_->horizontal->establecerFormato(nuevo.video.horizontal);
    compositor_->vertical->establecerFormato(nuevo.video.vertical);
    compositor_->verticalActivo = nuevo.video.verticalActivo;
    if (nuevo.video.verticalActivo) {
      compositor_->vertical->iniciar();
    } else {
      compositor_->vertical->detener();
    }
    sincronizar();
  }
  if (anterior.audio.escritorio != nuevo.audio.escritorio || anterior.audio.microfono != nuevo.audio.microfono) {
    aplicarAudioGlobal();
  }
  if (anterior.audio.dispositivoMonitoreo != nuevo.audio.dispositivoMonitoreo) aplicarMonitoreo();
  if (estadoVivo_.transmitiendo && anterior.salida.bitrateVideoKbps != nuevo.salida.bitrateVideoKbps) {
    TablaSesiones::Lista copia;
    sesiones_->copiarEn(copia);
    // Keeps the value within int before narrowing: 3000000000 becomes 2147483647 and -5 becomes 0.
    const auto kbps = static_cast<int>(
        std::clamp<std::int64_t>(nuevo.salida.bitrateVideoKbps, 0, std::numeric_limits<int>::max()));
    for (const auto& sesion : copia) sesion->cambiarBitrate(kbps);
  }
  // Comes last, so the version moves once the changes above have been applied.
  incrementarVersion(Aspectos::perfil);
}

void MotorTravia::alCambiarColeccion(const Coleccion& /*anterior*/) {
  guardarPronto();
  sincronizar();
}

void MotorTravia::aplicarMonitoreo() {
  const auto& uid = perfil_.audio.dispositivoMonitoreo;
  // An empty setting means no device was chosen, which the mixer receives as nullopt.
  mezclador_->establecerDispositivoMonitoreo(uid.empty() ? std::nullopt : std::optional<std::string>(uid));
}

// One save per burst: the first change schedules it, later ones ride along.
void MotorTravia::guardarPronto() {
  if (guardadoPendiente_) return;
  guardadoPendiente_ = true;
  // The weak pointer keeps a waiting save from prolonging the engine's life; if the engine is gone
  // by then, the save is dropped.
  plataforma::ColaPrincipal::despuesDe(kEsperaGuardado, [debil = weak_from_this()] {
    auto motor = debil.lock();
    if (!motor) return;
    // Cleared before saving, so the next change schedules a save of its own, even if this one
    // fails.
    motor->guardadoPendiente_ = false;
    motor->guardarColeccion();
  });
}

// Leaves guardadoPendiente_ alone: a delayed save already scheduled still runs and writes the
// collection as it then stands.
void MotorTravia::guardarYa() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  guardarColeccion();
  guardarPerfil();
}

// A failed save keeps the change in memory and is told once until a save
// succeeds again, so lost work never goes unseen and a fader drag does not
// repeat the same warning.
void MotorTravia::guardarColeccion() {
  const bool guardada = coleccion_.guardar();
  if (!guardada && !falloGuardarColeccion_) {
    avisar(T("No se pudo guardar la colección de escenas en «{0}»; los cambios siguen en memoria.",
             Coleccion::archivo().string()));
  }
  // Holds the last outcome: of fail, fail, success, fail, the first and the fourth warn.
  falloGuardarColeccion_ = !guardada;
}

void MotorTravia::guardarPerfil() {
  const bool guardado = perfil_.guardar();
  if (!guardado && !falloGuardarPerfil_) {
    avisar(T("No se pudieron guardar los ajustes en «{0}»; los cambios siguen en memoria.",
             (Perfil::carpeta() / "perfil.json").string()));
  }
  falloGuardarPerfil_ = !guardado;
}

// Re-armed after each beat rather than a fixed repeating timer, so it runs on
// whatever drives the main queue, a test's own clock included.
void MotorTravia::programarReloj() {
  plataforma::ColaPrincipal::despuesDe(kPeriodoReloj, [debil = weak_from_this()] {
    auto motor = debil.lock();
    if (!motor) return;
    // The version moves on a beat only while live: four times in 2 s of recording, none when idle.
    // vigilarPerdidas() runs on every beat regardless.
    if (motor->estadoVivo_.transmitiendo || motor->estadoVivo_.grabando) motor->incrementarVersion(Aspectos::tic);
    motor->vigilarPerdidas();
    // Each beat arms the next, so the chain ends by itself once the engine can no longer be
    // locked.
    motor->programarReloj();
  });
}

}  // namespace travia

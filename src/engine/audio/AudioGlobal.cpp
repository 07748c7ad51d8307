/*
 * Feeds the mixer from two directions: global captures made through the injected factory, and the
 * audio sources found on the canvases. Rebuilding the globals ends in a recompute of the audible
 * set, which can also run alone. Background and delayed work comes back through the main queue and
 * locks the owner's weak life before touching a member, so the shared state needs no mutex.
 */
#include "engine/audio/AudioGlobal.h"

#include <algorithm>
#include <utility>

#include "audio/MezcladorAudio.h"
#include "compositor/LienzoRender.h"
#include "engine/documents/DocumentosMotor.h"
#include "platform/queues/ColaPrincipal.h"

namespace travia {
namespace {

// Pause between looks at a running transition; a larger value lets the outgoing scene linger
// longer after its end.
constexpr double kRevisionTransicion = 0.1;

}  // namespace

AudioGlobal::AudioGlobal(Contexto contexto) : c_(std::move(contexto)) {}

void AudioGlobal::aplicarAudioGlobal() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto& audio = c_.documentos.perfil().audio;
  const auto escritorio = audio.escritorio;
  const auto microfono = audio.microfono;
  // An empty setting passes no type, which only removes the channel; for the desktop, whatever
  // other text is stored selects the same capture.
  ponerGlobal("escritorio", escritorio.empty() ? std::nullopt : std::optional<std::string>("captura_salida_audio"), {},
              "Audio del escritorio");
  // "predeterminado" reaches the source as an empty device; other values pass unchanged as the
  // device.
  ponerGlobal("microfono", microfono.empty() ? std::nullopt : std::optional<std::string>("captura_entrada_audio"),
              {{"dispositivo", ValorAjuste::texto(microfono == "predeterminado" ? std::string() : microfono)}},
              "Micrófono/Auxiliar");
  // Must follow both replacements, because it reads the sources out of globales_.
  actualizarAudioActivo();
}

void AudioGlobal::ponerGlobal(const std::string& clave, std::optional<std::string> tipo,
                              const DiccionarioAjustes& ajustes, const std::string& nombre) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  // The old source goes first, so a missing type, factory or source leaves no channel behind for
  // this key.
  if (auto it = globales_.find(clave); it != globales_.end()) {
    it->second->detener();
    if (auto canal = c_.mezclador.canal(it->second)) c_.mezclador.quitar(canal);
    globales_.erase(it);
  }
  if (!tipo || !c_.fabrica) return;
  auto fuente = c_.fabrica(*tipo, ajustes);
  if (!fuente) return;
  fuente->iniciar();
  // CanalesMotor::guardarCanal compares against these exact ids, such as "global-escritorio", to
  // save volume and mute in the profile.
  auto canal = c_.mezclador.conectar(fuente, "global-" + clave, nombre, true);
  const bool escritorio = clave == "escritorio";
  const auto& audio = c_.documentos.perfil().audio;
  canal->establecerVolumenDB(escritorio ? audio.volumenEscritorioDB : audio.volumenMicrofonoDB);
  canal->establecerSilenciado(escritorio ? audio.escritorioSilenciado : audio.microfonoSilenciado);
  globales_[clave] = std::move(fuente);
}

// Both lists are read off the main queue (the sound server may take its
// time) and published together on it. The loading holds the owner weakly:
// an owner gone meanwhile publishes nothing.
void AudioGlobal::cargarDispositivos() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  // The thread works on its own copies of the two list functions, and assigning the std::jthread
  // joins an earlier load first.
  cargaDispositivos_ = std::jthread([vida = c_.vida, this, entradas = c_.entradas, salidas = c_.salidas] {
    auto e = entradas ? entradas() : std::vector<DispositivoSimple>{};
    std::erase_if(e, [](const DispositivoSimple& d) { return d.id.empty(); });
    auto s = salidas ? salidas() : std::vector<DispositivoSimple>{};
    plataforma::ColaPrincipal::async([vida, this, e = std::move(e), s = std::move(s)]() mutable {
      const auto viva = vida.lock();
      if (!viva) return;
      entradasAudio_ = std::move(e);
      salidasAudio_ = std::move(s);
      c_.notificar(Aspectos::dispositivos);
    });
  });
}

// The mixer hears the global sources and what a running canvas has on
// program, the outgoing scene of a transition included. A canvas says when
// its program changes but not when a transition ends, so while one runs the
// set is looked at again shortly, or the outgoing scene would stay audible.
void AudioGlobal::actualizarAudioActivo() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  std::vector<std::shared_ptr<FuenteMedios>> lista;
  for (const auto& [clave, fuente] : globales_) lista.push_back(fuente);
  bool enTransicion = false;
  for (const Orientacion o : {Orientacion::horizontal, Orientacion::vertical}) {
    if (o == Orientacion::vertical && !c_.compositor.verticalActivo) continue;
    const auto& lienzo = c_.compositor.lienzo(o);
    enTransicion = enTransicion || (lienzo->enMarcha() && lienzo->enTransicion());
    for (auto& fuente : lienzo->fuentesActivasConAudio()) {
      // A source on both canvases, or repeated within one, is listed once.
      if (std::find(lista.begin(), lista.end(), fuente) == lista.end()) lista.push_back(std::move(fuente));
    }
  }
  c_.mezclador.establecerFuentesActivas(lista);
  // Order counts as well as content. An expired entry locks to null and so differs from a live
  // source, which makes a rebuilt global register as a change.
  const bool igual = std::equal(lista.begin(), lista.end(), oidas_.begin(), oidas_.end(),
                                [](const auto& nueva, const auto& vieja) { return nueva == vieja.lock(); });
  if (!igual) {
    oidas_.assign(lista.begin(), lista.end());
    c_.incrementarVersion(Aspectos::canales);
  }
  // The flag keeps one check in flight however often this runs; it is cleared before the repeat
  // call so that call can schedule the next.
  if (enTransicion && !revisionAudioPendiente_) {
    revisionAudioPendiente_ = true;
    plataforma::ColaPrincipal::despuesDe(kRevisionTransicion, [vida = c_.vida, this] {
      const auto viva = vida.lock();
      if (!viva) return;
      revisionAudioPendiente_ = false;
      actualizarAudioActivo();
    });
  }
}

void AudioGlobal::aplicarMonitoreo() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto& uid = c_.documentos.perfil().audio.dispositivoMonitoreo;
  c_.mezclador.establecerDispositivoMonitoreo(uid.empty() ? std::nullopt : std::optional<std::string>(uid));
}

const std::vector<DispositivoSimple>& AudioGlobal::entradasAudio() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return entradasAudio_;
}

const std::vector<DispositivoSimple>& AudioGlobal::salidasAudio() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return salidasAudio_;
}

// Sources stay in globales_ and their mixer channels stay connected; ponerGlobal is what removes
// them.
void AudioGlobal::detener() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  for (const auto& [clave, fuente] : globales_) fuente->detener();
}

}  // namespace travia

// The global desktop and microphone channels, the device lists and the set of
// sources the mixer hears.
#include <algorithm>

#include "audio/MezcladorAudio.h"
#include "engine/MotorTravia.h"
#include "platform/queues/ColaPrincipal.h"

namespace travia {
namespace {

constexpr double kRevisionTransicion = 0.1;

}  // namespace

void MotorTravia::aplicarAudioGlobal() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const auto escritorio = perfil_.audio.escritorio;
  const auto microfono = perfil_.audio.microfono;
  ponerGlobal("escritorio", escritorio.empty() ? std::nullopt : std::optional<std::string>("captura_salida_audio"), {},
              "Audio del escritorio");
  ponerGlobal("microfono", microfono.empty() ? std::nullopt : std::optional<std::string>("captura_entrada_audio"),
              {{"dispositivo", ValorAjuste::texto(microfono == "predeterminado" ? std::string() : microfono)}},
              "Micrófono/Auxiliar");
  actualizarAudioActivo();
}

void MotorTravia::ponerGlobal(const std::string& clave, std::optional<std::string> tipo,
                              const DiccionarioAjustes& ajustes, const std::string& nombre) {
  if (auto it = globales_.find(clave); it != globales_.end()) {
    it->second->detener();
    if (auto canal = mezclador_->canal(it->second)) mezclador_->quitar(canal);
    globales_.erase(it);
  }
  if (!tipo || !dependencias_.fabrica) return;
  auto fuente = dependencias_.fabrica(*tipo, ajustes);
  if (!fuente) return;
  fuente->iniciar();
  auto canal = mezclador_->conectar(fuente, "global-" + clave, nombre, true);
  const bool escritorio = clave == "escritorio";
  canal->establecerVolumenDB(
      static_cast<float>(escritorio ? perfil_.audio.volumenEscritorioDB : perfil_.audio.volumenMicrofonoDB));
  canal->establecerSilenciado(escritorio ? perfil_.audio.escritorioSilenciado : perfil_.audio.microfonoSilenciado);
  globales_[clave] = std::move(fuente);
}

// Both lists are read off the main queue (the sound server may take its
// time) and published together on it. The loading holds the engine weakly:
// an engine gone meanwhile publishes nothing.
void MotorTravia::cargarDispositivos() {
  cargaDispositivos_ = std::jthread(
      [debil = weak_from_this(), entradas = dependencias_.entradas, salidas = dependencias_.salidas] {
        auto e = entradas ? entradas() : std::vector<DispositivoSimple>{};
        std::erase_if(e, [](const DispositivoSimple& d) { return d.id.empty(); });
        auto s = salidas ? salidas() : std::vector<DispositivoSimple>{};
        plataforma::ColaPrincipal::async([debil, e = std::move(e), s = std::move(s)]() mutable {
          auto motor = debil.lock();
          if (!motor) return;
          motor->entradasAudio_ = std::move(e);
          motor->salidasAudio_ = std::move(s);
          motor->notificar(Aspectos::dispositivos);
        });
      });
}

// The mixer hears the global sources and what a running canvas has on
// program, the outgoing scene of a transition included. A canvas says when
// its program changes but not when a transition ends, so while one runs the
// set is looked at again shortly, or the outgoing scene would stay audible.
void MotorTravia::actualizarAudioActivo() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  std::vector<std::shared_ptr<FuenteMedios>> lista;
  for (const auto& [clave, fuente] : globales_) lista.push_back(fuente);
  bool enTransicion = false;
  for (const Orientacion o : {Orientacion::horizontal, Orientacion::vertical}) {
    if (o == Orientacion::vertical && !compositor_->verticalActivo) continue;
    const auto& lienzo = compositor_->lienzo(o);
    enTransicion = enTransicion || (lienzo->enMarcha() && lienzo->enTransicion());
    for (auto& fuente : lienzo->fuentesActivasConAudio()) {
      if (std::find(lista.begin(), lista.end(), fuente) == lista.end()) lista.push_back(std::move(fuente));
    }
  }
  mezclador_->establecerFuentesActivas(lista);
  const bool igual = std::equal(lista.begin(), lista.end(), oidas_.begin(), oidas_.end(),
                                [](const auto& nueva, const auto& vieja) { return nueva == vieja.lock(); });
  if (!igual) {
    oidas_.assign(lista.begin(), lista.end());
    incrementarVersion(Aspectos::canales);
  }
  if (enTransicion && !revisionAudioPendiente_) {
    revisionAudioPendiente_ = true;
    plataforma::ColaPrincipal::despuesDe(kRevisionTransicion, [debil = weak_from_this()] {
      auto motor = debil.lock();
      if (!motor) return;
      motor->revisionAudioPendiente_ = false;
      motor->actualizarAudioActivo();
    });
  }
}

}  // namespace travia

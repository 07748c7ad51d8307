/*
 * Turns raw frames and audio blocks into recorded files by joining two encoders to a recorder
 * through callbacks set in crear. Input passes the activo_ gate, is encoded, and reaches the
 * recorder as packets through alPaquete, while key frame requests travel the other way. The first
 * video description starts the recorder. cerrojo_ guards just the two flags.
 */
#include "output/recording/GrabadorIndependiente.h"

namespace travia {

GrabadorIndependiente::GrabadorIndependiente(std::shared_ptr<CodificadorVideoH264> video,
                                             std::unique_ptr<CodificadorAudioAAC> audio,
                                             std::shared_ptr<Grabador> g)
    : codificadorVideo(std::move(video)), codificadorAudio(std::move(audio)), grabador(std::move(g)) {}

std::expected<std::shared_ptr<GrabadorIndependiente>, ErrorCodificacion> GrabadorIndependiente::crear(
    const AjustesCodificadorVideo& ajustesVideo, int audioKbps, AjustesGrabador grabacion) {
  auto video = CodificadorVideoH264::crear(ajustesVideo);
  if (!video) return std::unexpected(video.error());
  auto audio = CodificadorAudioAAC::crear(audioKbps);
  if (!audio) return std::unexpected(audio.error());
  auto grabador = std::make_shared<Grabador>(std::move(grabacion));
  std::shared_ptr<GrabadorIndependiente> yo(
      new GrabadorIndependiente(std::move(*video), std::move(*audio), std::move(grabador)));

  std::weak_ptr<CodificadorVideoH264> codificador = yo->codificadorVideo;
  yo->grabador->pedirFotogramaClave = [codificador] {
    if (auto c = codificador.lock()) c->forzarClave();
  };
  yo->grabador->forzarClaves = true;

  // This object owns the encoders, so a strong capture in their callbacks would form a cycle and
  // keep it from ever being destroyed.
  std::weak_ptr<GrabadorIndependiente> debil = yo;
  yo->codificadorVideo->alConfig = [debil](const ConfigVideoCodificada& config) {
    auto y = debil.lock();
    if (!y) return;
    {
      // Only the first description reaches the recorder: its files keep one format.
      std::lock_guard b(y->cerrojo_);
      if (y->empezado_) return;
      y->empezado_ = true;
    }
    // Called without cerrojo_, because the recorder's empezar waits for its queue and would hold
    // up activo on the input threads.
    y->grabador->empezar(config, y->codificadorAudio->config());
  };
  auto alPaquete = [debil](const Paquete& p) {
    if (auto y = debil.lock()) y->grabador->enviar(p);
  };
  yo->codificadorVideo->alPaquete = alPaquete;
  yo->codificadorAudio->alPaquete = alPaquete;
  return yo;
}

bool GrabadorIndependiente::activo() const {
  std::lock_guard b(cerrojo_);
  return activo_;
}

void GrabadorIndependiente::empezar(double origen) {
  // Both origins are set before the gate opens, so no admitted input is encoded without one.
  codificadorVideo->establecerOrigen(origen);
  codificadorAudio->establecerOrigen(origen);
  std::lock_guard b(cerrojo_);
  activo_ = true;
}

void GrabadorIndependiente::recibirVideo(std::shared_ptr<plataforma::BufferPixeles> buffer, double tiempo) {
  if (activo()) codificadorVideo->codificar(std::move(buffer), tiempo);
}

void GrabadorIndependiente::recibirAudio(const BloqueAudio& bloque) {
  if (activo()) codificadorAudio->codificar(bloque);
}

std::vector<std::filesystem::path> GrabadorIndependiente::terminar() {
  {
    std::lock_guard b(cerrojo_);
    activo_ = false;
  }
  // Draining can still deliver packets through alPaquete, so the recorder ends last.
  codificadorVideo->terminar();
  codificadorAudio->terminar();
  grabador->terminar();
  return grabador->archivos();
}

}  // namespace travia

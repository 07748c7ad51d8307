/*
 * Runs one H.264 and one AAC encode and fans their results out to a list of outputs that can
 * change while it runs. Canvas frames and mixer blocks go into the encoders, whose callbacks come
 * back through anunciar and repartir. Those two take a snapshot of the list under cerrojo_ and
 * call the outputs after releasing it, and a flag per output holds packets back until it has been
 * started. Ending follows a fixed order: frames stop, video drains, then sound closes.
 */
#include "output/encoding/SesionCodificacion.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/Reloj.h"

namespace travia {

SesionCodificacion::SesionCodificacion(Orientacion orientacion_, std::shared_ptr<CodificadorVideoH264> video_,
                                       std::unique_ptr<CodificadorAudioAAC> audio_,
                                       std::vector<std::shared_ptr<SalidaCodificada>> salidas)
    : orientacion(orientacion_), video(std::move(video_)), audio(std::move(audio_)) {
  auto lista = std::make_shared<Lista>();
  for (auto& s : salidas) {
    // Null outputs are dropped here, so the loops over the list can call through each pointer
    // unchecked.
    if (s) lista->push_back({std::move(s), std::make_shared<std::atomic<bool>>(false)});
  }
  salidas_ = std::move(lista);
}

namespace {

// The profile stores 64-bit rates; a value beyond the encoders' int must not
// wrap into a negative or tiny rate, so it saturates and the encoders' own
// floors and ceilings apply.
int entero(std::int64_t v) {
  // For example, 5,000,000,000 becomes 2,147,483,647, where a plain cast would wrap to
  // 705,032,704.
  return static_cast<int>(
      std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

ControlTasaVideo controlTasa(ControlTasaVivo c) {
  switch (c) {
    case ControlTasaVivo::vbr:
      return ControlTasaVideo::vbr;
    case ControlTasaVivo::crf:
      return ControlTasaVideo::crf;
    case ControlTasaVivo::cbr:
      break;
  }
  return ControlTasaVideo::cbr;
}

}  // namespace

AjustesCodificadorVideo SesionCodificacion::ajustesVideo(const FormatoVideo& formato, const AjustesSalida& ajustes) {
  // Live streams never ask for baseline: the profile offers main and high only.
  auto video = AjustesCodificadorVideo::desdeFormato(
      formato, entero(ajustes.bitrateVideoKbps),
      ajustes.perfil == PerfilVideoVivo::high ? PerfilH264::high : PerfilH264::main);
  video.controlTasa = controlTasa(ajustes.controlTasa);
  video.intervaloClaveSegundos = ajustes.intervaloClaveSegundos;
  return video;
}

std::expected<std::shared_ptr<SesionCodificacion>, ErrorCodificacion> SesionCodificacion::crear(
    Orientacion orientacion, AccesoLienzo lienzo, const AjustesSalida& ajustes,
    std::vector<std::shared_ptr<SalidaCodificada>> salidas) {
  // Computed before the call because, inside one argument list, lienzo could be moved from before
  // its format is read.
  const auto video = ajustesVideo(lienzo.formato, ajustes);
  return crear(orientacion, std::move(lienzo), video, entero(ajustes.bitrateAudioKbps), std::move(salidas));
}

std::expected<std::shared_ptr<SesionCodificacion>, ErrorCodificacion> SesionCodificacion::crear(
    Orientacion orientacion, AccesoLienzo lienzo, const AjustesCodificadorVideo& pedidos, int bitrateAudioKbps,
    std::vector<std::shared_ptr<SalidaCodificada>> salidas) {
  auto ajustes = pedidos;
  ajustes.ancho = static_cast<int>(lienzo.formato.ancho);
  ajustes.alto = static_cast<int>(lienzo.formato.alto);
  ajustes.fps = static_cast<int>(lienzo.formato.fps);
  auto video = CodificadorVideoH264::crear(ajustes);
  if (!video) return std::unexpected(video.error());
  auto audio = CodificadorAudioAAC::crear(bitrateAudioKbps);
  // The video encoder already exists at this point, so it is ended before the audio error is
  // returned.
  if (!audio) {
    (*video)->terminar();
    return std::unexpected(audio.error());
  }
  std::shared_ptr<SesionCodificacion> s(
      new SesionCodificacion(orientacion, std::move(*video), std::move(*audio), std::move(salidas)));

  // One clock reading serves both encoders; two readings would shift sound against picture by the
  // time between them.
  s->origen_ = Reloj::ahora();
  s->video->establecerOrigen(s->origen_);
  s->audio->establecerOrigen(s->origen_);

  // Nothing else reaches the session yet: every output has its request before anything can start it.
  for (const auto& e : *s->salidas_) e.salida->pedirClaveCon(s->peticionClave());
  // The session owns the encoders and they store these callbacks, so a strong pointer would form a
  // cycle and keep the session alive forever. Locking it inside each callback keeps the session
  // alive for the length of that call.
  std::weak_ptr<SesionCodificacion> debil = s;
  s->video->alConfig = [debil](const ConfigVideoCodificada& c) {
    if (auto fuerte = debil.lock()) fuerte->anunciar(c);
  };
  s->video->alPaquete = [debil](const Paquete& p) {
    if (auto fuerte = debil.lock()) fuerte->repartir(p);
  };
  s->audio->alPaquete = [debil](const Paquete& p) {
    if (auto fuerte = debil.lock()) fuerte->repartir(p);
  };
  // Last, so the first frame finds both encoders and every callback in place.
  if (lienzo.suscribir) {
    // Called without cerrojo_ held, since a frame may arrive before the subscription returns and
    // its announcement takes that same lock.
    auto cancelar = lienzo.suscribir([debil](std::shared_ptr<plataforma::BufferPixeles> buffer, double tiempo) {
      if (auto fuerte = debil.lock()) {
        fuerte->ultimoCuadro_.store(tiempo, std::memory_order_relaxed);
        fuerte->video->codificar(std::move(buffer), tiempo);
      }
    });
    std::lock_guard lock(s->cerrojo_);
    s->cancelarSuscripcion_ = std::move(cancelar);
  }
  return s;
}

// Storing the configuration and taking the list in one locked step settles the race with agregar:
// at the first announcement, a new output is either in this list or finds configVideo_ set and is
// started there, never neither.
void SesionCodificacion::anunciar(const ConfigVideoCodificada& config) {
  std::shared_ptr<const Lista> lista;
  {
    std::lock_guard lock(cerrojo_);
    configVideo_ = config;
    empezadas_ = true;
    lista = salidas_;
  }
  for (const auto& e : *lista) {
    e.salida->empezar(config, audio->config());
    // Pairs with the acquire load in repartir: a thread that sees true also sees whatever empezar
    // wrote, even when audio arrives on another thread.
    e.empezada->store(true, std::memory_order_release);
  }
}

void SesionCodificacion::repartir(const Paquete& paquete) {
  std::shared_ptr<const Lista> lista;
  {
    std::lock_guard lock(cerrojo_);
    // Packets made before the first configuration are discarded, not queued, such as sound encoded
    // ahead of the first picture.
    if (!empezadas_) return;
    lista = salidas_;
  }
  for (const auto& e : *lista) {
    if (e.empezada->load(std::memory_order_acquire)) e.salida->enviar(paquete);
  }
}

std::function<void()> SesionCodificacion::peticionClave() const {
  // Weak: an output may outlive the session, and its request then reaches nothing.
  return [codificador = std::weak_ptr<CodificadorVideoH264>(video)] {
    if (auto c = codificador.lock()) c->forzarClave();
  };
}

void SesionCodificacion::agregar(std::shared_ptr<SalidaCodificada> salida) {
  if (!salida) return;
  // Must precede adding the entry to the list, because anunciar can start the output from another
  // thread as soon as it is there.
  salida->pedirClaveCon(peticionClave());
  // The flag sits behind a shared pointer so that copies of the entry in later lists and in
  // snapshots all see the same change.
  Entrada entrada{salida, std::make_shared<std::atomic<bool>>(false)};
  std::optional<ConfigVideoCodificada> config;
  {
    std::lock_guard lock(cerrojo_);
    auto lista = std::make_shared<Lista>(*salidas_);
    lista->push_back(entrada);
    salidas_ = std::move(lista);
    config = configVideo_;
  }
  if (!config) return;  // the first announcement reaches it with the others
  salida->empezar(*config, audio->config());
  entrada.empezada->store(true, std::memory_order_release);
  // The output joined mid-stream and lacks the pictures that coming frames may refer to, so a key
  // frame gives it a point to decode from.
  video->forzarClave();
}

void SesionCodificacion::quitar(const std::shared_ptr<SalidaCodificada>& salida) {
  std::lock_guard lock(cerrojo_);
  // A fan-out that already holds the previous list can still call the output after this returns;
  // that snapshot keeps it alive meanwhile.
  auto lista = std::make_shared<Lista>();
  for (const auto& e : *salidas_) {
    if (e.salida != salida) lista->push_back(e);
  }
  salidas_ = std::move(lista);
}

bool SesionCodificacion::vacia() const {
  std::lock_guard lock(cerrojo_);
  return salidas_->empty();
}

std::optional<ConfigVideoCodificada> SesionCodificacion::configVideo() const {
  std::lock_guard lock(cerrojo_);
  return configVideo_;
}

void SesionCodificacion::cambiarBitrate(int kbps) { video->cambiarBitrate(kbps); }

void SesionCodificacion::recibirAudio(const BloqueAudio& bloque) { audio->codificar(bloque); }

void SesionCodificacion::soltarLienzo() {
  std::function<void()> cancelar;
  {
    std::lock_guard lock(cerrojo_);
    cancelar = std::move(cancelarSuscripcion_);
    // A moved-from std::function has an unspecified value, so it is cleared explicitly; a second
    // call, as when terminar follows soltarLienzo, then finds nothing to cancel.
    cancelarSuscripcion_ = nullptr;
  }
  if (cancelar) cancelar();
}

bool SesionCodificacion::terminar(std::chrono::milliseconds esperaSonido) {
  soltarLienzo();
  // Draining comes after the canvas is released, so no later frame slips in behind it, and before
  // the encoder is ended, so pending pictures still reach the outputs.
  video->vaciar();
  video->terminar();
  const double ultimo = ultimoCuadro_.load(std::memory_order_relaxed);
  bool completo = true;
  // ultimoCuadro_ stays at minus infinity until a frame arrives; with no picture to match there is
  // nothing to wait for, and the result is true.
  if (esperaSonido.count() > 0 && std::isfinite(ultimo)) {
    const int fps = video->ajustes().fps;
    // The target is the end of the last frame, not its start: at 50 fps, a frame at 10.00 s needs
    // sound up to 10.02 s. The floor of 1 avoids dividing by zero.
    completo = audio->esperarSonidoHasta(ultimo + 1.0 / std::max(fps, 1), esperaSonido);
  }
  audio->terminar();
  return completo;
}

}  // namespace travia

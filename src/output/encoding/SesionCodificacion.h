#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "foundation/BloqueAudio.h"
#include "foundation/FormatoVideo.h"
#include "foundation/Orientacion.h"
#include "foundation/documents/Perfil.h"
#include "output/encoding/CodificadorAudioAAC.h"
#include "output/encoding/CodificadorVideoH264.h"
#include "output/encoding/SalidaCodificada.h"
#include "platform/video/BufferPixeles.h"

namespace travia {

// Receives each rendered NV12 program frame with its media-clock time, on the
// canvas's render thread.
using ReceptorFotogramas = std::function<void(std::shared_ptr<plataforma::BufferPixeles> buffer, double tiempo)>;

// How a session reaches the canvas it encodes. This layer does not use the
// compositor: the engine builds these from a canvas
// (engine/sessions/AccesoLienzoRender.h). `suscribir` registers the receiver
// for NV12 program frames and gives the operation that cancels that
// subscription (which does nothing once the canvas has gone).
struct AccesoLienzo {
  FormatoVideo formato;
  std::function<std::function<void()>(ReceptorFotogramas)> suscribir;
};

// One encode of one canvas and of the mixed audio, feeding any number of
// outputs. Video packets and announcements come from the H.264 encoder's
// output thread, audio packets from the mixer's thread; no output is called
// with the session's lock held, and an output never gets a packet before its
// first empezar has returned.
// Thread: control operations from the owner's thread; recibirAudio from the
// mixer's queue; frames arrive on the canvas's render thread.
class SesionCodificacion : public std::enable_shared_from_this<SesionCodificacion> {
 public:
  // The encode the profile's output settings ask for; raises the error of
  // whichever encoder cannot be built.
  static std::expected<std::shared_ptr<SesionCodificacion>, ErrorCodificacion> crear(
      Orientacion orientacion, AccesoLienzo lienzo, const AjustesSalida& ajustes,
      std::vector<std::shared_ptr<SalidaCodificada>> salidas);
  // For callers that need encoder settings the profile cannot express. `video`
  // takes its size and rate from the canvas format.
  static std::expected<std::shared_ptr<SesionCodificacion>, ErrorCodificacion> crear(
      Orientacion orientacion, AccesoLienzo lienzo, const AjustesCodificadorVideo& video, int bitrateAudioKbps,
      std::vector<std::shared_ptr<SalidaCodificada>> salidas);
  // The video encoder's settings for a canvas format under the output
  // settings: everything the profile does not name keeps the encoder's
  // defaults (no peak, quality 65, no B-frames, real time, speed first).
  static AjustesCodificadorVideo ajustesVideo(const FormatoVideo& formato, const AjustesSalida& ajustes);
  SesionCodificacion(const SesionCodificacion&) = delete;
  SesionCodificacion& operator=(const SesionCodificacion&) = delete;

  const Orientacion orientacion;
  const std::shared_ptr<CodificadorVideoH264> video;
  const std::unique_ptr<CodificadorAudioAAC> audio;

  void agregar(std::shared_ptr<SalidaCodificada> salida);
  // Detaches every attachment of this very object; it is not ended.
  void quitar(const std::shared_ptr<SalidaCodificada>& salida);
  bool vacia() const;
  void cambiarBitrate(int kbps);
  void recibirAudio(const BloqueAudio& bloque);
  // Takes no more frames from the canvas (terminar does this first), so sessions that end together have
  // pictures that end together and their waits for the sound overlap.
  void soltarLienzo();
  // Cancels the canvas subscription, then drains both encoders through the
  // outputs before returning. The outputs are not ended. With `esperaSonido`,
  // the sound is ended only once the blocks fed to recibirAudio reach the end
  // of the last frame, or that wait is up: the mixer hands its blocks a tenth
  // of a second behind the picture, so the owner keeps feeding the session
  // meanwhile and the outputs get sound as long as their picture. False
  // when that wait was up first: the outputs' sound ends short.
  bool terminar(std::chrono::milliseconds esperaSonido = {});

  // Media-clock time 0 of every packet of this session.
  double origen() const { return origen_; }
  std::optional<ConfigVideoCodificada> configVideo() const;

 private:
  struct Entrada {
    std::shared_ptr<SalidaCodificada> salida;
    // Set once the output's first empezar has returned.
    std::shared_ptr<std::atomic<bool>> empezada;
  };
  using Lista = std::vector<Entrada>;

  SesionCodificacion(Orientacion orientacion, std::shared_ptr<CodificadorVideoH264> video,
                     std::unique_ptr<CodificadorAudioAAC> audio, std::vector<std::shared_ptr<SalidaCodificada>> salidas);
  // What an output calls to ask the video encoder for a key frame.
  std::function<void()> peticionClave() const;
  void anunciar(const ConfigVideoCodificada& config);
  void repartir(const Paquete& paquete);

  double origen_ = 0;
  // The media-clock time of the last frame the canvas handed over.
  std::atomic<double> ultimoCuadro_{-std::numeric_limits<double>::infinity()};
  // guards: salidas_, configVideo_, empezadas_ and cancelarSuscripcion_; held
  // only to read or swap them, never while an output or an encoder runs.
  mutable std::mutex cerrojo_;
  // Replaced, never changed in place, so the fan-out takes a snapshot without copying the list.
  std::shared_ptr<const Lista> salidas_;
  std::optional<ConfigVideoCodificada> configVideo_;
  bool empezadas_ = false;
  std::function<void()> cancelarSuscripcion_;
};

}  // namespace travia

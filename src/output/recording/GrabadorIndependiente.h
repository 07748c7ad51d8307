#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/BloqueAudio.h"
#include "output/encoding/AjustesCodificadorVideo.h"
#include "output/encoding/CodificadorAudioAAC.h"
#include "output/encoding/CodificadorVideoH264.h"
#include "output/encoding/ErrorCodificacion.h"
#include "output/recording/Grabador.h"
#include "platform/video/BufferPixeles.h"

namespace travia {

// A recorder with encoders of its own, fed raw frames and audio blocks
// instead of a shared session's packets. It asks its encoder for key frames
// so splits and resumes happen promptly, and keeps the first stream
// description for all its files.
// Thread: frames and audio blocks from any thread (a render thread and the
// mixer's at the same time); control operations from the owner's thread;
// terminar as the recorder's (never from its queue or its file callbacks).
class GrabadorIndependiente : public std::enable_shared_from_this<GrabadorIndependiente> {
 public:
  static std::expected<std::shared_ptr<GrabadorIndependiente>, ErrorCodificacion> crear(
      const AjustesCodificadorVideo& video, int audioKbps, AjustesGrabador grabacion);
  static std::expected<std::shared_ptr<GrabadorIndependiente>, ErrorCodificacion> crear(
      const AjustesCodificadorVideo& video, AjustesGrabador grabacion) {
    return crear(video, 320, std::move(grabacion));
  }
  GrabadorIndependiente(const GrabadorIndependiente&) = delete;
  GrabadorIndependiente& operator=(const GrabadorIndependiente&) = delete;

  const std::shared_ptr<CodificadorVideoH264> codificadorVideo;
  const std::unique_ptr<CodificadorAudioAAC> codificadorAudio;
  const std::shared_ptr<Grabador> grabador;

  // Media-clock time 0 of both encoders; input is accepted from here on.
  void empezar(double origen);
  void recibirVideo(std::shared_ptr<plataforma::BufferPixeles> buffer, double tiempo);
  void recibirAudio(const BloqueAudio& bloque);
  void pausar() { grabador->pausar(); }
  void reanudar() { grabador->reanudar(); }
  void dividirAhora() { grabador->dividirAhora(); }
  // Stops accepting input, drains both encoders into the recorder, finishes
  // the last file and gives every file written.
  std::vector<std::filesystem::path> terminar();

 private:
  GrabadorIndependiente(std::shared_ptr<CodificadorVideoH264> video, std::unique_ptr<CodificadorAudioAAC> audio,
                        std::shared_ptr<Grabador> grabador);
  bool activo() const;

  mutable std::mutex cerrojo_;
  bool empezado_ = false;
  bool activo_ = false;
};

}  // namespace travia

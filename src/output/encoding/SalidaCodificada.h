#pragma once

#include <functional>

#include "output/encoding/ConfigCodificada.h"
#include "output/encoding/Paquete.h"

namespace travia {

// The consumer side of encoded media: RTMP clients, the multistream output and
// the recorder adopt it, and are held through std::shared_ptr by the session
// that feeds them and by their owner.
//
// Calling contract kept by the encoding session:
// - empezar comes on every output when the first video access unit appears,
//   before that unit, and again whenever the decoder configuration record
//   changes; each call describes the stream from then on. An output attached
//   to a running session gets it at once with the last configuration.
// - enviar comes for every packet produced after the first empezar. Video
//   arrives in decoding order on the encoder's output thread, audio on the
//   mixer's thread; the kinds interleave freely and their pts are not ordered
//   across kinds.
// - A live bitrate change does not cause a new empezar.
// - The session never calls terminar: the output's owner does, after the
//   session has flushed, so the last packets arrive before it.
// - Before its first empezar, an output gets pedirClaveCon: how to ask the
//   encoder that feeds it for a key frame. A stream that starts later than
//   the encode (a destination that goes on air once its server answers) asks
//   rather than wait for the next one due. The request may come from any
//   thread and only marks the encoder's next frame.
// Thread: empezar/enviar from several threads without any session lock held,
// so every conformer serialises its own state; pedirClaveCon and terminar
// from the owner's thread.
class SalidaCodificada {
 public:
  virtual ~SalidaCodificada() = default;

  virtual void empezar(const ConfigVideoCodificada& video, const ConfigAudioCodificada& audio) = 0;
  virtual void enviar(const Paquete& paquete) = 0;
  virtual void terminar() = 0;
  // An output whose stream always starts with the encode's has no use for it.
  virtual void pedirClaveCon(std::function<void()> pedirClave) { (void)pedirClave; }
};

}  // namespace travia

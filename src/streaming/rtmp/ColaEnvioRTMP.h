#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "output/encoding/Paquete.h"
#include "streaming/rtmp/MensajeRTMP.h"
#include "streaming/rtmp/TroceadorChunksRTMP.h"

namespace travia {

// What waits to go out on one RTMP connection, and when it may go: the
// encoder's packets become FLV tag bodies stamped from the first key frame;
// they leave in batches of chunks while less than the budget is in flight;
// and when the wait in media time passes the limit, every pending inter frame
// is dropped and video waits for the next key frame. Audio is never dropped
// once a key frame has set time 0.
// Thread: the owning client's queue (no locking of its own).
class ColaEnvioRTMP {
 public:
  struct Lote {
    Bytes bytes;
    int videos = 0;  // video frames in it
  };

  explicit ColaEnvioRTMP(double segundosMaximos) : segundosMaximos_(segundosMaximos) {}

  // Bytes allowed in flight for a stream of these rates: half a second of
  // it, and never less than 128 KiB.
  static std::int64_t presupuesto(int kbpsVideo, int kbpsAudio);

  // Forgets everything, what is in flight too (the connection is gone or new). Returns the video frames
  // that were waiting, and those on their way that soltarPorConfirmar did not take, which so never reach
  // the server as far as the queue knows.
  int vaciar();
  // From now on video waits for a key frame, whose dts becomes time 0. With contarPerdidos (a publication
  // begins) the inter frames dropped meanwhile count as lost (a stream on air misses them).
  void esperarClave(bool contarPerdidos = false);
  // Whether an inter frame queued now would be dropped; and whether for the wait a publication began with,
  // rather than for congestion.
  bool esperandoClave() const { return esperandoClave_; }
  bool esperandoClaveDePublicacion() const { return esperandoClave_ && esperaDePublicacion_; }
  // Queues one packet. Returns how many video frames were lost with it: an
  // inter frame that arrives while video waits out congestion, or the pending
  // inter frames thinned because the wait passed the limit.
  int agregar(const Paquete& paquete, bool audioEstereo);

  // Whether something is pending and less than `presupuesto` is in flight.
  bool puedeSacar(std::int64_t presupuesto) const;
  // The next batch: pending messages cut into chunks until it holds more than
  // `tamanoLote` bytes. What it holds counts as in flight until loteEnviado. `inicio` is where the batch
  // starts in what the connection has been given; each video frame in it waits until confirmar reaches its
  // end.
  Lote sacar(const TroceadorChunksRTMP& troceador, std::uint32_t idFlujo, std::uint8_t canalVideo,
             std::uint8_t canalAudio, std::int64_t tamanoLote, std::uint64_t inicio = 0);
  // The oldest batch in flight has completed (sends complete in order): the system has taken it, which
  // does not yet make its frames sent (confirmar does).
  void loteEnviado(std::int64_t tamano);
  // The peer has the connection's first `bytes`: returns the video frames that are now whole there.
  int confirmar(std::uint64_t bytes);
  // Where every video frame handed over and not yet confirmed ends, oldest first; the queue forgets them
  // (their connection is ending, and what it confirmed last decides which arrived).
  std::deque<std::uint64_t> soltarPorConfirmar() { return std::exchange(porConfirmar_, {}); }
  // Drops the slots of messages already sent once they fill most of the storage.
  void compactar();

  // Nothing pending and nothing in flight.
  bool vacia() const { return cabeza_ >= pendientes_.size() && bytesEnVuelo_ == 0; }
  std::int64_t bytesEnCola() const { return bytesPendientes_ + bytesEnVuelo_; }
  std::int64_t bytesEnVuelo() const { return bytesEnVuelo_; }
  // Media time between the oldest and the newest pending message.
  double segundosEnCola() const;
  std::size_t mensajesPendientes() const { return pendientes_.size() - cabeza_; }
  // Slots held, those of messages already sent included.
  std::size_t ranuras() const { return pendientes_.size(); }

 private:
  struct EtiquetaFLV {
    std::uint8_t tipo = 0;
    std::uint32_t marcaTiempo = 0;
    Bytes cuerpo;
    double dts = 0;
    bool esVideo = false;
    bool clave = false;
  };

  int aclarar();

  const double segundosMaximos_;
  std::vector<EtiquetaFLV> pendientes_;
  std::size_t cabeza_ = 0;
  std::int64_t bytesPendientes_ = 0;
  int videosNoClavePendientes_ = 0;
  std::int64_t bytesEnVuelo_ = 0;
  std::deque<std::uint64_t> porConfirmar_;
  bool esperandoClave_ = true;
  bool esperaDePublicacion_ = false;
  bool esperaPorCongestion_ = false;
  std::optional<double> baseDts_;
};

}  // namespace travia

#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "foundation/BloqueAudio.h"
#include "output/encoding/ConfigCodificada.h"
#include "output/encoding/ErrorCodificacion.h"
#include "output/encoding/Paquete.h"
#include "platform/codec/ConvertidorAAC.h"
#include "platform/queues/VerificadorSecuencia.h"

namespace travia {

// Encodes the mixer's 48 kHz stereo blocks into AAC-LC access units of 1024
// samples and keeps the encoded timeline continuous against the media clock:
// late blocks are preceded by silence, early blocks lose their head. Packet
// times account for the encoder's priming delay, and packets that end at or
// before the origin are never handed over.
// Thread: codificar on the mixer's queue (checked in debug builds), terminar and
// esperarSonidoHasta on the owner's thread; codificar and terminar hold the
// lock for their whole run, alPaquete calls included. The lock comes after the mixer's and never inside the lock of a
// list of sessions (the order is written in audio/MezcladorAudio.h).
class CodificadorAudioAAC {
 public:
  static constexpr int muestrasPorPaquete = plataforma::ConvertidorAAC::kMuestrasPorPaquete;
  static constexpr int kFrecuencia = 48000;

  struct Estadisticas {
    std::int64_t paquetesSalida = 0;
    std::int64_t bytesSalida = 0;
    std::int64_t muestrasRelleno = 0;
    std::int64_t muestrasDescartadas = 0;
  };

  static std::expected<std::unique_ptr<CodificadorAudioAAC>, ErrorCodificacion> crear(int bitrateKbps = 160);

  // Set by the owner before the first block.
  std::function<void(const Paquete&)> alPaquete;
  void establecerOrigen(double origen);

  void codificar(const BloqueAudio& bloque);
  // Waits until the blocks given to codificar reach media-clock `tiempo`, and says whether they did. Gives up
  // at `limite`, or sooner when no block has come for a while: the feed has stopped and would not get there.
  bool esperarSonidoHasta(double tiempo, std::chrono::milliseconds limite);
  // Pads the queue to a whole packet, drains the encoder and hands over the
  // rest before returning. The encoder takes no blocks afterwards.
  void terminar();

  // The 2-byte MPEG-4 AudioSpecificConfig.
  static std::vector<std::uint8_t> asc(int objeto, int frecuencia, int canales);

  int bitrateKbps() const { return bitrateKbps_; }
  const ConfigAudioCodificada& config() const { return config_; }
  int retardoMuestras() const { return retardoMuestras_; }
  Estadisticas estadisticas() const;

 private:
  explicit CodificadorAudioAAC(std::unique_ptr<plataforma::ConvertidorAAC> convertidor);
  std::int64_t enCola() const { return static_cast<std::int64_t>(colaL_.size()) - leido_; }
  // The media-clock time where the sound given so far ends.
  double finEntrada() const;
  void bombearYEmitir(bool final);
  void emitir();

  std::unique_ptr<plataforma::ConvertidorAAC> convertidor_;
  int bitrateKbps_ = 0;
  ConfigAudioCodificada config_;
  int retardoMuestras_ = 2112;

  // guards: the converter's use and every member below; held for the whole of
  // codificar and terminar, alPaquete included.
  mutable std::mutex cerrojo_;
  // The sequence blocks arrive on: the mixer's queue (checked in debug builds).
  TRAVIA_VERIFICADOR_SECUENCIA(colaMezclador_);
  std::optional<double> origen_;
  Estadisticas estadisticas_;
  // Queued samples are colaL_/colaR_ from leido_ on; the consumed head is cut
  // off once per call so a long run of silence is not moved packet by packet.
  std::vector<float> colaL_;
  std::vector<float> colaR_;
  std::int64_t leido_ = 0;
  std::optional<double> tiempoPrimeraMuestra_;
  std::int64_t muestrasEntrada_ = 0;
  std::int64_t paquetesCodificador_ = 0;
  std::vector<std::uint8_t> salida_;
  bool terminado_ = false;
  std::int64_t bloquesEntrada_ = 0;
  // Told of every block and of the end, for esperarSonidoHasta.
  std::condition_variable llegada_;
};

}  // namespace travia

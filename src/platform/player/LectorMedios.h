#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "platform/player/OrigenMedios.h"
#include "platform/video/BufferPixeles.h"

namespace travia::plataforma {

struct InfoVideoMedios {
  int ancho = 0;  // as coded, before rotation
  int alto = 0;
  // Clockwise turn that shows the picture upright (0, 90, 180 or 270), from
  // the stream's display matrix.
  int rotacion = 0;
  bool alfa = false;  // the codec carries an alpha channel
  double fps = 0;     // nominal rate, 0 when unknown
};

struct InfoAudioMedios {
  int frecuencia = 0;
  int canales = 0;
};

struct InfoMedios {
  std::optional<InfoVideoMedios> video;  // absent for audio-only media (cover art does not count)
  std::optional<InfoAudioMedios> audio;
  double duracion = 0;  // seconds; 0 for a live stream or when unknown
};

// How decoded pictures are handed out: premultiplied BGRA (what a picture
// with alpha needs, and what the compositor draws fastest), or NV12.
enum class FormatoCuadro { bgra, nv12 };

// One decoded picture. `pts` counts from the start of the media (the first
// frame of a file is at 0).
struct CuadroMedios {
  std::shared_ptr<BufferPixeles> buffer;
  double pts = 0;
  double duracion = 0;
};

// Decoded sound as float planes at the media's own rate and channel count.
struct TrozoAudioMedios {
  std::vector<std::vector<float>> canales;
  int frames = 0;
  int frecuencia = 0;
  double pts = 0;
  double fin() const { return frecuencia > 0 ? pts + frames / static_cast<double>(frecuencia) : pts; }
};

// Lets another thread cut a blocking open or read short.
// Thread: any thread.
class CancelacionMedios {
 public:
  void cancelar() { cancelada_.store(true, std::memory_order_release); }
  bool cancelada() const { return cancelada_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> cancelada_{false};
};

// A demuxed packet of the chosen video or audio stream.
class PaqueteMedios {
 public:
  struct Datos;
  PaqueteMedios();
  ~PaqueteMedios();
  PaqueteMedios(PaqueteMedios&&) noexcept;
  PaqueteMedios& operator=(PaqueteMedios&&) noexcept;

  bool esVideo() const;
  double pts() const;  // seconds from the start, NaN when the container gives none
  double fin() const;  // pts plus its duration, NaN when unknown
  int bytes() const;

 private:
  friend class LectorMedios;
  std::unique_ptr<Datos> datos_;
};

// Opens a media file or network stream and reads it: the first video stream
// and the first audio stream, demuxed, decoded and converted. Used step by
// step (leerPaquete, then enviar and recibir*) by the player, or frame by
// frame (siguienteCuadro) by callers that only want the pictures in order.
// Alpha survives decoding (QuickTime animation, ProRes 4444, VP8/VP9 with an
// alpha layer in WebM) and comes out premultiplied in BGRA.
// Thread: leerPaquete on one thread while enviar/enviarFin/recibir* run on
// another (they share nothing); abrir, buscar and siguienteCuadro with no
// other call running; the cancellation from any thread.
class LectorMedios {
 public:
  // Blocks while it connects and probes (bounded by origen.limiteSegundos
  // for network inputs, and by `cancelacion`).
  static std::expected<std::unique_ptr<LectorMedios>, ErrorMedios> abrir(
      const OrigenMedios& origen, std::shared_ptr<CancelacionMedios> cancelacion = nullptr);
  ~LectorMedios();
  LectorMedios(const LectorMedios&) = delete;
  LectorMedios& operator=(const LectorMedios&) = delete;

  const InfoMedios& info() const;
  const OrigenMedios& origen() const;
  // Cancels a blocking open or read of this input (the one given to abrir,
  // or its own).
  const std::shared_ptr<CancelacionMedios>& cancelacion() const;

  // The next packet of a chosen stream; none at the end; an error when the
  // input fails (ErrorMedios::tipo lectura, tiempoAgotado, cancelado).
  std::expected<std::optional<PaqueteMedios>, ErrorMedios> leerPaquete();
  // Feeds a packet to its decoder.
  void enviar(const PaqueteMedios& paquete);
  // Tells one decoder the input has ended, so it gives out what it holds.
  void enviarFin(bool video);
  // The next picture or sound the decoders have ready, if any.
  std::optional<CuadroMedios> recibirCuadro(FormatoCuadro formato);
  std::optional<TrozoAudioMedios> recibirAudio();
  // Moves to the key frame at or before `segundos` and forgets what the
  // decoders held. False when the input cannot seek.
  bool buscar(double segundos);
  // For a loop without a gap: moves the reading back to the start but leaves
  // the decoders as they are, and from then on adds `desplazamiento` seconds
  // to the times of what it reads, so the decoders see one stream that goes
  // on. On the reading thread, like leerPaquete. False when the input cannot
  // seek (the reading is then where it was).
  bool volverAlInicio(double desplazamiento);

  // Pictures in order, sound skipped: none at the end.
  std::expected<std::optional<CuadroMedios>, ErrorMedios> siguienteCuadro(FormatoCuadro formato);

 private:
  struct Estado;
  explicit LectorMedios(std::unique_ptr<Estado> estado);
  std::unique_ptr<Estado> estado_;
};

}  // namespace travia::plataforma

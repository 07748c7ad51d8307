#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/player/LectorMedios.h"
#include "platform/player/RelojReproduccion.h"

namespace travia::plataforma {

// What a player tells its owner, on the player's own threads: keep the
// handlers short (post to a queue).
struct EventosReproductor {
  // The first picture and sound are decoded; the clock may run.
  std::function<void()> alEstarListo;
  // The clock reached the end of the media; the player paused there. Not
  // called while looping.
  std::function<void()> alLlegarAlFinal;
  // The input failed during play; the player stopped there.
  std::function<void(const ErrorMedios&)> alFallar;
};

// Decoded sound handed out shortly (kAdelantoAudio) before the clock
// reaches it, on the player's sound thread, only while the clock runs.
using TapAudioReproductor = std::function<void(const TrozoAudioMedios&)>;

// Plays one opened media input on its own clock: a demuxing thread reads
// ahead, a decoding thread keeps a few pictures and about a second of sound
// ready, a sound thread (real-time where the process may take it) hands the
// sound to the tap as the clock reaches it, and whoever draws pulls the
// picture due at a host time without ever waiting for the input. Pictures
// nobody pulls are dropped as the clock passes them, so a source off screen
// keeps its sound going.
//
// The clock runs at the requested rate once the first picture and sound are
// ready, and holds still while seeking, after the end, after a failure, and,
// when `esperarAlAtascarse` is set (network inputs), while the input is
// late, until a few pictures are buffered again.
// Thread: every member from any thread; the events and the tap on the
// player's threads.
class ReproductorMedios {
 public:
  static constexpr double kAdelantoAudio = 0.1;

  struct Opciones {
    FormatoCuadro formato = FormatoCuadro::nv12;
    bool esperarAlAtascarse = false;
    int cuadrosAdelante = 6;
    // See fijarBucle.
    bool bucle = false;
  };

  static std::shared_ptr<ReproductorMedios> crear(std::unique_ptr<LectorMedios> lector, Opciones opciones,
                                                  EventosReproductor eventos, TapAudioReproductor tap);
  // detener()
  ~ReproductorMedios();
  ReproductorMedios(const ReproductorMedios&) = delete;
  ReproductorMedios& operator=(const ReproductorMedios&) = delete;

  // Ends the threads (a blocking read is cut short); no event or tap call
  // runs after it returns. Not from the player's own events or tap.
  void detener();

  const InfoMedios& info() const;
  // The item's timebase as it runs (rate 0 while held still). While looping
  // it runs on from pass to pass (each pass's times follow the previous
  // one's end), as do the times of the pictures and the sound.
  std::shared_ptr<const RelojReproduccion> reloj() const;
  // The clock's time within the pass it is in: the position in the item.
  double tiempoActual() const;

  // The rate asked for; 0 pauses.
  void fijarTasa(double tasa);
  // Looping: the item starts again at its end without a gap. The player
  // reads the next pass while the last one plays out, so neither a seek nor
  // a round trip through its owner's queue (which a busy window stretches
  // into silence) comes between the passes. Turned off, the item ends at the
  // end of the pass the clock is in.
  void fijarBucle(bool bucle);
  double tasaPedida() const;

  // How far past the clock the reader has read, in seconds: the compressed
  // data the player holds ahead of its decoders.
  double segundosLeidosAdelante() const;

  // Moves to `segundos` exactly (pictures and sound before it are decoded
  // and dropped). alTerminar(true) once the picture there is ready,
  // alTerminar(false) when a later seek or the stop came first.
  void buscar(double segundos, std::function<void(bool)> alTerminar = {});

  // The newest picture due at host time `hostNs` that has not been handed
  // out yet; none when there is no newer one. Never blocks on decoding.
  std::optional<CuadroMedios> cuadroPara(std::uint64_t hostNs);

 private:
  struct Estado;
  explicit ReproductorMedios(std::shared_ptr<Estado> estado);
  std::shared_ptr<Estado> estado_;
};

}  // namespace travia::plataforma

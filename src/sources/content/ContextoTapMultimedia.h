#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/capture/ConvertidorAudioCaptura.h"
#include "audio/capture/RitmoAudioCaptura.h"
#include "platform/player/LectorMedios.h"
#include "platform/player/RelojReproduccion.h"

namespace travia {

class FuenteCapturaBase;

// Takes a playing item's decoded sound, times it on the media clock through
// the item's timebase, converts it to 48 kHz stereo and hands it to a pacer
// that releases each block into the source's audio when its time comes.
// Sound that cannot be timed yet waits (at most 64 chunks); sound older than
// half a second is dropped rather than converted.
// Thread: procesar on the player's sound thread; the rest from the main
// thread; the pacer delivers on its own queue.
class ContextoTapMultimedia : public std::enable_shared_from_this<ContextoTapMultimedia> {
 public:
  static constexpr std::size_t kPrecargaMaxima = 64;
  static constexpr double kAntiguedadMaxima = 0.5;
  // The media clock times every chunk exactly, so when the clock was held
  // between two chunks (a loop's seek back to the start, a stalled input)
  // the sound starts again at the clock's time, as the picture does, instead
  // of being joined onto what played before: joined, it ran ahead of the
  // picture by the pause, a little more at every loop.
  static constexpr double kToleranciaReloj = 0.01;

  static std::shared_ptr<ContextoTapMultimedia> crear(std::weak_ptr<FuenteCapturaBase> fuente, double velocidad);
  ~ContextoTapMultimedia();

  void procesar(const plataforma::TrozoAudioMedios& trozo);

  void fijarTimebase(std::shared_ptr<const plataforma::RelojReproduccion> timebase);
  void fijarVelocidad(double velocidad);
  // Pause, seek, stop: forgets waiting and paced sound; the converter starts
  // a new timeline with the next chunk.
  void reiniciar();
  // The item closes: nothing reaches the source any more.
  void cerrar();

  std::size_t precargados() const;

 private:
  ContextoTapMultimedia() = default;

  struct Trozo {
    std::vector<std::vector<float>> canales;
    int frames = 0;
    int frecuencia = 0;
    double inicio = 0;  // item time
  };

  std::weak_ptr<FuenteCapturaBase> fuente_;
  mutable std::mutex cerrojo_;
  std::shared_ptr<const plataforma::RelojReproduccion> timebase_;
  double velocidad_ = 1.0;
  std::vector<Trozo> precarga_;
  std::atomic<bool> reinicioPendiente_{false};
  std::atomic<bool> cerrado_{false};
  // Used only on the sound thread.
  ConvertidorAudioCaptura convertidor_;
  std::vector<const float*> punteros_;
  std::shared_ptr<RitmoAudioCaptura> ritmo_;
};

}  // namespace travia

#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "audio/capture/FormatoPCM.h"
#include "audio/capture/ModoCanalesCaptura.h"
#include "foundation/BloqueAudio.h"

namespace travia {

namespace plataforma {
class RemuestreadorAudio;
}

// Turns captured packets of any linear PCM layout, channel count and rate
// into 48 kHz stereo blocks on a continuous output timeline: while packets
// arrive within `toleranciaResincronia` of where the previous one ended, each
// block starts exactly where the last one stopped, whatever the packets'
// jitter or the resampler's delay; a packet further off, or one the timeline
// has drifted more than `desvioMaximo` from, re-bases the timeline at its own
// time (counted in `resincronias`, except for the first packet).
// Unusable input gives no block and is not reported.
// Thread: not thread-safe; one owner calls it from one thread at a time.
class ConvertidorAudioCaptura {
 public:
  ConvertidorAudioCaptura();
  ~ConvertidorAudioCaptura();
  ConvertidorAudioCaptura(const ConvertidorAudioCaptura&) = delete;
  ConvertidorAudioCaptura& operator=(const ConvertidorAudioCaptura&) = delete;

  // A buffer list laid out as `formato` says, `marcos` frames, stamped with
  // the media-clock time of its first frame.
  std::optional<BloqueAudio> procesar(std::span<const BufferPCM> lista, const FormatoPCM& formato,
                                      std::int64_t marcos, double tiempo);
  // One float array per input channel.
  std::optional<BloqueAudio> procesar(std::span<const float* const> canales, std::int64_t marcos, double frecuencia,
                                      double tiempo);

  // One float array of `marcos` samples per channel of `formato`; empty for
  // input that is not linear PCM or says no channels or no sample size.
  static std::vector<std::vector<float>> extraerFloat(std::span<const BufferPCM> lista, const FormatoPCM& formato,
                                                      std::int64_t marcos);

  // Forgets the timeline and the resampler's history: the next packet starts
  // afresh without counting a re-base.
  void reiniciar();

  ModoCanalesCaptura modo;
  double velocidad = 1;                 // the effective input rate is the stated one × max(velocidad, 0.01)
  double toleranciaResincronia = 0.1;   // seconds
  // How far the output timeline may wander from the packets' own times, gap
  // after small gap, before it re-bases. Captured packets carry jitter and
  // their device's drift, which the mixer channel absorbs, so by default it
  // may wander freely; exactly timed input (a media clock) sets a bound.
  double desvioMaximo = std::numeric_limits<double>::infinity();  // seconds
  double desfaseActual = 0;             // output time − packet time at the last packet that did not re-base

  std::int64_t resincronias() const noexcept { return resincronias_; }
  double ultimaFrecuenciaReal() const noexcept { return ultimaFrecuenciaReal_; }

 private:
  static bool extraerEn(std::span<const BufferPCM> lista, const FormatoPCM& formato, std::int64_t marcos,
                        std::vector<std::vector<float>>& destino);
  std::optional<BloqueAudio> mezclarYRemuestrear(std::span<const float* const> canales, std::int64_t marcos,
                                                 double frecuencia, double tiempo);
  void mezclar(std::span<const float* const> canales, std::size_t marcos);
  std::optional<BloqueAudio> remuestrear(std::size_t marcos, double frecuencia, double tiempo);

  std::unique_ptr<plataforma::RemuestreadorAudio> conversor_;
  double frecuenciaConversor_ = 0;
  std::optional<double> tiempoSalida_;
  std::optional<double> tiempoEntradaEsperado_;
  double ultimaFrecuenciaReal_ = 0;
  std::int64_t resincronias_ = 0;

  // Scratch kept between packets.
  std::vector<std::vector<float>> extraidos_;
  std::vector<const float*> punteros_;
  std::vector<float> l_;
  std::vector<float> r_;
};

}  // namespace travia

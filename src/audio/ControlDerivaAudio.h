#pragma once

#include <cstdint>

namespace travia {

// Decides the rate at which a channel resamples its input onto the mix
// timeline, in mix samples per input sample: a long-term estimate of the
// source's clock against the mixer's (destination time per input sample over
// a window that slides forward by halves, so it always spans 15 … 30 s once
// running), times a small correction that pulls the channel's smoothed
// timing error back to zero without an audible pitch change.
// Thread: none of its own; the channel calls it under its lock.
class ControlDerivaAudio {
 public:
  // Input the estimate needs before it replaces the previous one, and the
  // length at which the window slides, in seconds.
  static constexpr double kVentanaMinima = 1.0;
  static constexpr double kVentanaMaxima = 30.0;
  // A source's clock is trusted to within 2 %; beyond that a stamp is wrong.
  static constexpr double kDerivaMaxima = 0.02;
  // Weight of each block's timing error in the smoothed one.
  static constexpr double kSuavizado = 0.05;
  // The correction reaches its limit at half a second of smoothed error, and
  // the limit (0.2 %) keeps it below an audible change of pitch.
  static constexpr double kErrorPleno = 0.5;
  static constexpr double kCorreccionMaxima = 0.002;

  // A new timeline at destination sample `destino`: the window and the
  // smoothed error start over; the estimate so far is kept.
  void reanclar(double destino);
  // A block of `muestras` input samples stamped for destination sample
  // `destino` arrived.
  void contar(double destino, std::int64_t muestras);
  // The channel moved its timeline by `muestras` on purpose (a delay taken on
  // for late blocks, or given up): not drift.
  void desplazar(double muestras);
  // Takes in this block's timing error (in mix samples, positive when the
  // block belongs later than where writing continues) and returns the rate.
  double corregir(double error);

  double relacion() const noexcept { return relacion_; }
  double estimacion() const noexcept { return estimacion_; }
  double errorSuavizado() const noexcept { return errorSuavizado_; }

 private:
  double errorSuavizado_ = 0.0;
  double anclaDestino_ = 0.0;
  double anclaMuestras_ = 0.0;
  double muestrasEntrada_ = 0.0;
  double relacion_ = 1.0;
  double estimacion_ = 1.0;
};

}  // namespace travia

#pragma once

#include "audio/CerrojoAudioComposicion.h"

namespace travia {

// A setting read for use: NaN gives the type's default, and the value is held
// within [minimo, maximo], so a damaged saved document cannot feed infinities
// or NaN into a filter's arithmetic.
// Thread: any thread.
double acotarAjuste(double valor, double porDefecto, double minimo, double maximo) noexcept;

// The longest attack, release or hold a filter accepts, in ms: far beyond any use,
// small enough that the arithmetic on it stays finite.
inline constexpr double tiempoMaximoAjusteMs = 1e7;

// The one-pole smoothing coefficient for a time constant in ms:
// exp(−1 / (t × fs / 1000)) worked out in double, 0 for t ≤ 0 (the follower
// then jumps straight to its input).
// Thread: any thread.
float coeficienteSuavizado(double ms) noexcept;

// What a filter works out from its settings, written whole on a settings
// change and copied whole at the start of a quantum, so the quantum never sees
// half of one change. P is a small trivially copyable record.
// Thread: publicar from any thread; leer from the mixer queue.
template <class P>
class ParametrosCompartidos {
 public:
  void publicar(const P& p) {
    std::lock_guard guardia(cerrojo_);
    p_ = p;
  }
  P leer() const {
    std::lock_guard guardia(cerrojo_);
    return p_;
  }

 private:
  mutable CerrojoAudioComposicion cerrojo_;
  P p_{};
};

}  // namespace travia

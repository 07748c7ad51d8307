#pragma once

#include "foundation/ValorAjuste.h"

namespace travia {

// Which channels of a capture device reach the mix, and how they become
// stereo. `canal` and `par` carry a 1-based device channel (the first of the
// pair); the converter limits it to the device's last channel.
// Thread: plain value.
class ModoCanalesCaptura {
 public:
  enum class Caso { canal, par, automatico, mono, mezcla };

  // Channels 1 and 2 (a one-channel device on both sides).
  ModoCanalesCaptura() = default;

  static ModoCanalesCaptura canal(int numero) { return {Caso::canal, numero}; }
  static ModoCanalesCaptura par(int primero) { return {Caso::par, primero}; }
  static ModoCanalesCaptura automatico() { return {}; }
  static ModoCanalesCaptura mono() { return {Caso::mono, 0}; }
  static ModoCanalesCaptura mezcla() { return {Caso::mezcla, 0}; }

  // From the settings `canales` (text, exact match; any other text is
  // `automatico`) and `canal` (number; its integer part, 1 when below 1, not
  // finite or beyond the integer range).
  static ModoCanalesCaptura desdeAjustes(const DiccionarioAjustes& ajustes);

  Caso caso() const { return caso_; }
  // The channel of `canal` and `par`; 0 for the other cases.
  int numero() const { return numero_; }

  // Same case and, for the cases that carry one, the same channel.
  friend bool operator==(const ModoCanalesCaptura&, const ModoCanalesCaptura&) = default;

 private:
  ModoCanalesCaptura(Caso caso, int numero) : caso_(caso), numero_(numero) {}

  Caso caso_ = Caso::automatico;
  int numero_ = 0;
};

}  // namespace travia

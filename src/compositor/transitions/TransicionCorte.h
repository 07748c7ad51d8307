#pragma once

#include "compositor/transitions/TransicionRender.h"

namespace travia {

// Switches at once: the canvas never starts or mixes it.
class TransicionCorte final : public TransicionDeTipo<TransicionCorte> {
 public:
  static constexpr std::string_view kTipoID = "cut_transition";
  static constexpr std::string_view kNombreTipo = "Corte";
  bool esInstantanea() const override { return true; }
  double puntoCambio() const override { return 0; }
};

}  // namespace travia

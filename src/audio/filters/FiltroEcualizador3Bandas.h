#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "audio/filters/FiltroAudioComposicion.h"
#include "audio/filters/ParametrosFiltroAudio.h"
#include "foundation/DescripcionAjusteCaptura.h"

namespace travia {

// One second-order section: RBJ low-pass and high-pass designs and a
// transposed direct form II step.
// Thread: a value; whoever holds it.
struct BiquadAudioComposicion {
  float b0 = 1.0F, b1 = 0.0F, b2 = 0.0F, a1 = 0.0F, a2 = 0.0F, z1 = 0.0F, z2 = 0.0F;

  static constexpr double qButterworth = 0.70710678;
  static BiquadAudioComposicion pasoBajo(double frecuencia, double q = qButterworth);
  static BiquadAudioComposicion pasoAlto(double frecuencia, double q = qButterworth);

  float paso(float x) noexcept {
    const float y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

// Splits each side into three bands with fourth-order Linkwitz-Riley
// crossovers at 800 Hz and 5 kHz, scales each band and sums them again. The
// low band goes through an all-pass made of the 5 kHz pair so its phase
// matches the other two: at 0 dB everywhere the sum is flat.
// Thread: see FiltroAudioComposicion.
class FiltroEcualizador3Bandas final : public FiltroAudioDe<FiltroEcualizador3Bandas> {
 public:
  static constexpr std::string_view tipoID = "basic_eq_filter";
  static constexpr std::string_view nombreTipo = "Ecualizador de 3 bandas";
  static const DiccionarioAjustes& ajustesPorDefecto();
  static std::vector<DescripcionAjusteCaptura> propiedades();

  static constexpr double corteBajo = 800.0;
  static constexpr double corteAlto = 5000.0;

  FiltroEcualizador3Bandas();
  void actualizar() override;
  void procesar(float* l, float* r, int n, ContextoFiltroAudio& contexto) override;

  // The sections of both sides as three stages of eight lanes, each lane
  // one section: the first (L then R) the 800 Hz low- and high-pass's first
  // sections in lanes 0–3 and their second sections in 4–7; the second the
  // first sections of the 5 kHz low-pass and high-pass on the rest and of
  // the all-pass pair on the low band (L in 0–3, R in 4–7); the third their
  // second sections.
  struct Etapas {
    static constexpr int etapas = 3, carriles = 8;
    // b0 b1 b2 a1 a2 z1 z2, each per lane.
    std::array<std::array<std::array<float, carriles>, 7>, etapas> v{};
  };
  struct Ganancias {
    float bajo = 1.0F, medio = 1.0F, alto = 1.0F;
  };

 private:
  ParametrosCompartidos<Ganancias> ganancias_;
  Etapas etapas_;
};

}  // namespace travia

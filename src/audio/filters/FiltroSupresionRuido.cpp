#include "audio/filters/FiltroSupresionRuido.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "audio/DecibelesAudio.h"
#include "platform/fft/TransformadaReal.h"

namespace travia {
namespace {

constexpr int marcosAprendizaje = 20;
// A noise power under this counts as no estimate at all (power is in the
// units of a transform scaled by 2, so any real noise floor, dither
// included, lies many orders of magnitude above it).
constexpr float sinEstimacion = 1e-20F;

}  // namespace

const DiccionarioAjustes& FiltroSupresionRuido::ajustesPorDefecto() {
  static const DiccionarioAjustes d{{"method", ValorAjuste::texto("espectral")},
                                    {"suppress_level", ValorAjuste::numero(-30)}};
  return d;
}

std::vector<DescripcionAjusteCaptura> FiltroSupresionRuido::propiedades() {
  return {
      listaPropComposicion("method", "Método", {{"espectral", "Espectral (propio, baja latencia)"}}),
      numeroPropComposicion("suppress_level", "Nivel de eliminación de ruido", -60, 0, 1, "dB"),
  };
}

FiltroSupresionRuido::FiltroSupresionRuido() {
  for (int i = 0; i < tam; ++i) {
    const float c = std::cos(2.0F * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(tam));
    ventana_[static_cast<std::size_t>(i)] = std::sqrt((1.0F - c) / 2.0F);
  }
  for (auto& lado : lados_) lado.fft = plataforma::TransformadaReal::crear(tam);
  gananciaPrev_.fill(1.0F);
  snrPostPrev_.fill(1.0F);
}

FiltroSupresionRuido::~FiltroSupresionRuido() = default;

void FiltroSupresionRuido::actualizar() {
  piso_.publicar(dbALinealComposicion(static_cast<float>(acotarAjuste(num("suppress_level"), -30, -200, 200))));
}

void FiltroSupresionRuido::procesar(float* l, float* r, int n, ContextoFiltroAudio&) {
  // Without transforms the audio passes untouched rather than being delayed
  // into silence; making them only fails when memory runs out.
  if (!lados_[0].fft || !lados_[1].fft) return;
  std::array<float*, 2> x{l, r};
  for (int i = 0; i < n;) {
    const int cuenta = std::min(n - i, salto - k_);
    const auto k = static_cast<std::size_t>(k_);
    for (std::size_t c = 0; c < 2; ++c) {
      Lado& lado = lados_[c];
      float* muestras = x[c] + i;
      for (std::size_t j = 0; j < static_cast<std::size_t>(cuenta); ++j) {
        lado.nuevo[k + j] = muestras[j];
        muestras[j] = lado.listo[k + j];
      }
    }
    i += cuenta;
    k_ += cuenta;
    if (k_ == salto) {
      procesarMarco();
      k_ = 0;
    }
  }
}

void FiltroSupresionRuido::procesarMarco() {
  const float piso = piso_.leer();
  for (auto& lado : lados_) {
    std::copy(lado.marco.begin() + salto, lado.marco.end(), lado.marco.begin());
    std::copy(lado.nuevo.begin(), lado.nuevo.end(), lado.marco.begin() + salto);
    const auto t = lado.fft->tiempo();
    for (std::size_t i = 0; i < tam; ++i) t[i] = lado.marco[i] * ventana_[i];
    lado.fft->directa();
  }
  ++marcos_;
  const auto XL = lados_[0].fft->espectro();
  const auto XR = lados_[1].fft->espectro();
  for (std::size_t b = 0; b < bins; ++b) {
    // Powers as from a forward transform scaled by 2: (|2XL|² + |2XR|²) / 2,
    // the scale the estimate's lower bound of 1e-12 is set for.
    const float p = 2.0F * (std::norm(XL[b]) + std::norm(XR[b]));
    const float s = marcos_ == 1 ? p : 0.3F * p + 0.7F * potenciaSuave_[b];
    potenciaSuave_[b] = s;
    float ruido = ruido_[b];
    // An estimate learnt on digital silence would creep up from 0 by a
    // fraction of 0 for ever and never suppress again: such a bin learns
    // afresh, as at the start, once it carries anything.
    if (aprendidos_[b] >= marcosAprendizaje && ruido < sinEstimacion && s >= sinEstimacion) aprendidos_[b] = 0;
    if (aprendidos_[b] < marcosAprendizaje) {
      ++aprendidos_[b];
      ruido = aprendidos_[b] == 1 ? s : ruido + (s - ruido) / static_cast<float>(aprendidos_[b]);
    } else if (s < ruido) {
      ruido = 0.15F * s + 0.85F * ruido;
    } else {
      ruido *= 1.0035F;
    }
    ruido_[b] = ruido;
    const float gamma = p / std::max(2.0F * ruido, 1e-12F);
    const float xi = 0.02F * std::max(gamma - 1.0F, 0.0F) + 0.98F * gananciaPrev_[b] * gananciaPrev_[b] * snrPostPrev_[b];
    const float g = std::max(piso, xi / (xi + 1.0F));
    ganancia_[b] = g;
    gananciaPrev_[b] = g;
    snrPostPrev_[b] = gamma;
  }
  constexpr float escala = 1.0F / static_cast<float>(tam);
  for (auto& lado : lados_) {
    const auto X = lado.fft->espectro();
    for (std::size_t b = 0; b < bins; ++b) X[b] *= ganancia_[b];
    lado.fft->inversa();
    const auto t = lado.fft->tiempo();
    for (std::size_t i = 0; i < tam; ++i) lado.acum[i] += t[i] * escala * ventana_[i];
    std::copy(lado.acum.begin(), lado.acum.begin() + salto, lado.listo.begin());
    std::copy(lado.acum.begin() + salto, lado.acum.end(), lado.acum.begin());
    std::fill(lado.acum.begin() + salto, lado.acum.end(), 0.0F);
  }
}

}  // namespace travia

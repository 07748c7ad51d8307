#include "audio/filters/FiltroEcualizador3Bandas.h"

#include <cmath>
#include <numbers>

#include "audio/DecibelesAudio.h"

namespace travia {
namespace {

struct Diseno {
  double cosW, alfa;
};

Diseno disenar(double frecuencia, double q) {
  const double w = 2.0 * std::numbers::pi * frecuencia / frecuenciaAudio;
  return {std::cos(w), std::sin(w) / (2.0 * q)};
}

}  // namespace

BiquadAudioComposicion BiquadAudioComposicion::pasoBajo(double frecuencia, double q) {
  const auto [c, alfa] = disenar(frecuencia, q);
  const double a0 = 1.0 + alfa;
  return {static_cast<float>((1.0 - c) / 2.0 / a0), static_cast<float>((1.0 - c) / a0),
          static_cast<float>((1.0 - c) / 2.0 / a0), static_cast<float>(-2.0 * c / a0),
          static_cast<float>((1.0 - alfa) / a0), 0.0F, 0.0F};
}

BiquadAudioComposicion BiquadAudioComposicion::pasoAlto(double frecuencia, double q) {
  const auto [c, alfa] = disenar(frecuencia, q);
  const double a0 = 1.0 + alfa;
  return {static_cast<float>((1.0 + c) / 2.0 / a0), static_cast<float>(-(1.0 + c) / a0),
          static_cast<float>((1.0 + c) / 2.0 / a0), static_cast<float>(-2.0 * c / a0),
          static_cast<float>((1.0 - alfa) / a0), 0.0F, 0.0F};
}

const DiccionarioAjustes& FiltroEcualizador3Bandas::ajustesPorDefecto() {
  static const DiccionarioAjustes d{
      {"low", ValorAjuste::numero(0)}, {"mid", ValorAjuste::numero(0)}, {"high", ValorAjuste::numero(0)}};
  return d;
}

std::vector<DescripcionAjusteCaptura> FiltroEcualizador3Bandas::propiedades() {
  return {
      numeroPropComposicion("low", "Bajos", -20, 20, 0.1, "dB"),
      numeroPropComposicion("mid", "Medio", -20, 20, 0.1, "dB"),
      numeroPropComposicion("high", "ecualizador::Alto", -20, 20, 0.1, "dB"),
  };
}

FiltroEcualizador3Bandas::FiltroEcualizador3Bandas() {
  const auto cascada = [](BiquadAudioComposicion s) { return Cascada{{s, s}}; };
  const Estado inicial{
      .lp1 = cascada(BiquadAudioComposicion::pasoBajo(corteBajo)),
      .hp1 = cascada(BiquadAudioComposicion::pasoAlto(corteBajo)),
      .lp2 = cascada(BiquadAudioComposicion::pasoBajo(corteAlto)),
      .hp2 = cascada(BiquadAudioComposicion::pasoAlto(corteAlto)),
      .apL = cascada(BiquadAudioComposicion::pasoBajo(corteAlto)),
      .apH = cascada(BiquadAudioComposicion::pasoAlto(corteAlto)),
  };
  est_ = {inicial, inicial};
}

void FiltroEcualizador3Bandas::actualizar() {
  const auto lineal = [this](const char* clave) {
    return dbALinealComposicion(static_cast<float>(acotarAjuste(num(clave), 0, -200, 200)));
  };
  ganancias_.publicar({lineal("low"), lineal("mid"), lineal("high")});
}

void FiltroEcualizador3Bandas::procesarLado(Estado& e, float* x, int n, const Ganancias& g) noexcept {
  for (int i = 0; i < n; ++i) {
    const float bajo = e.lp1.paso(x[i]);
    const float resto = e.hp1.paso(x[i]);
    const float medio = e.lp2.paso(resto);
    const float alto = e.hp2.paso(resto);
    const float bajoAlineado = e.apL.paso(bajo) + e.apH.paso(bajo);
    x[i] = g.bajo * bajoAlineado + g.medio * medio + g.alto * alto;
  }
}

void FiltroEcualizador3Bandas::procesar(float* l, float* r, int n, ContextoFiltroAudio&) {
  const Ganancias g = ganancias_.leer();
  procesarLado(est_[0], l, n, g);
  procesarLado(est_[1], r, n, g);
}

}  // namespace travia

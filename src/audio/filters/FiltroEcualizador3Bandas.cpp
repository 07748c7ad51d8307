#include "audio/filters/FiltroEcualizador3Bandas.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "audio/DecibelesAudio.h"
#include "audio/filters/BuclesFiltroAudio.h"

namespace travia {
namespace {

struct Diseno {
  double cosW, alfa;
};

Diseno disenar(double frecuencia, double q) {
  const double w = 2.0 * std::numbers::pi * frecuencia / frecuenciaAudio;
  return {std::cos(w), std::sin(w) / (2.0 * q)};
}

using V8 = VectorAudio8;
using V8i = EnterosAudio8;
using Etapas = FiltroEcualizador3Bandas::Etapas;

struct Etapa {
  V8 b0, b1, b2, a1, a2, z1, z2;
};

// One transposed direct form II step in every lane; in the lanes `activa`
// leaves out the state is kept.
template <bool enmascarada>
[[gnu::always_inline]] inline void paso(Etapa& e, const V8& x, V8& y, const V8i& activa) noexcept {
  y = e.b0 * x + e.z1;
  const V8 z1 = e.b1 * x - e.a1 * y + e.z2;
  const V8 z2 = e.b2 * x - e.a2 * y;
  if constexpr (enmascarada) {
    e.z1 = activa ? z1 : e.z1;
    e.z2 = activa ? z2 : e.z2;
  } else {
    e.z1 = z1;
    e.z2 = z2;
  }
}

// What the pipeline carries from one step to the next.
struct Tubo {
  std::array<Etapa, Etapas::etapas> et;
  V8 a{}, b{}, c{};  // each stage's last outputs
  float* l;
  float* r;
  int n;
  FiltroEcualizador3Bandas::Ganancias g;
};

// Step t feeds sample t to the first stage while the later ones work on
// samples t − 1 … t − 3. Masked in the steps that fill and drain the
// pipeline: there the stages (or halves) with no sample yet or left keep
// their state.
template <bool enmascarada>
[[gnu::always_inline]] inline void pasoTubo(Tubo& p, int t) noexcept {
  V8 x{};
  if (t < p.n) {
    x[0] = p.l[t];
    x[1] = p.r[t];
  }
  // The first stage's inputs: this sample into both 800 Hz sections per
  // side, their first sections' last outputs into their second sections.
  const V8 ea = __builtin_shuffle(p.a, x, V8i{8, 8, 9, 9, 0, 1, 2, 3});
  // The rest into the 5 kHz pair, the low band into the all-pass pair.
  const V8 eb = __builtin_shuffle(p.a, V8i{5, 5, 4, 4, 7, 7, 6, 6});
  const V8 ec = p.b;
  V8i activa{};
  if constexpr (enmascarada) {
    const V8i primeras = V8i{} + (t < p.n ? -1 : 0), segundas = V8i{} + (t >= 1 && t <= p.n ? -1 : 0);
    activa = __builtin_shuffle(primeras, segundas, V8i{0, 1, 2, 3, 8, 9, 10, 11});
    paso<true>(p.et[0], ea, p.a, activa);
    paso<true>(p.et[1], eb, p.b, V8i{} + (t >= 2 && t <= p.n + 1 ? -1 : 0));
    paso<true>(p.et[2], ec, p.c, V8i{} + (t >= 3 ? -1 : 0));
  } else {
    paso<false>(p.et[0], ea, p.a, activa);
    paso<false>(p.et[1], eb, p.b, activa);
    paso<false>(p.et[2], ec, p.c, activa);
  }
  if (t >= 3) {
    // Lanes per side: middle band, high band, the low band's two all-pass halves.
    const V8& c = p.c;
    const auto s = static_cast<std::size_t>(t - 3);
    p.l[s] = p.g.bajo * (c[2] + c[3]) + p.g.medio * c[0] + p.g.alto * c[1];
    p.r[s] = p.g.bajo * (c[6] + c[7]) + p.g.medio * c[4] + p.g.alto * c[5];
  }
}

// The twelve sections per side run as a pipeline of three eight-lane stages,
// so each step's three stages are independent and their latencies overlap.
// Every lane does exactly the scalar section's arithmetic in its order, so
// the bits are those of one section after another. The pipeline is filled
// and drained within the call.
TRAVIA_AUDIO_ANCHO void ecualizarTresBandas(Etapas& estado, float* l, float* r, int n,
                                            const FiltroEcualizador3Bandas::Ganancias& g) noexcept {
  Tubo p{.et = {}, .l = l, .r = r, .n = n, .g = g};
  for (std::size_t k = 0; k < p.et.size(); ++k) std::memcpy(&p.et[k], estado.v[k].data(), sizeof(Etapa));
  int t = 0;
  for (; t < std::min(3, n); ++t) pasoTubo<true>(p, t);
  for (; t < n; ++t) pasoTubo<false>(p, t);
  for (; t < n + 3; ++t) pasoTubo<true>(p, t);
  for (std::size_t k = 0; k < p.et.size(); ++k) std::memcpy(estado.v[k].data(), &p.et[k], sizeof(Etapa));
}

}  // namespace

BiquadAudioComposicion BiquadAudioComposicion::pasoBajo(double frecuencia, double q) {
  const auto [c, alfa] = disenar(frecuencia, q);
  const double a0 = 1.0 + alfa;
  return {static_cast<float>((1.0 - c) / 2.0 / a0),
          static_cast<float>((1.0 - c) / a0),
          static_cast<float>((1.0 - c) / 2.0 / a0),
          static_cast<float>(-2.0 * c / a0),
          static_cast<float>((1.0 - alfa) / a0),
          0.0F,
          0.0F};
}

BiquadAudioComposicion BiquadAudioComposicion::pasoAlto(double frecuencia, double q) {
  const auto [c, alfa] = disenar(frecuencia, q);
  const double a0 = 1.0 + alfa;
  return {static_cast<float>((1.0 + c) / 2.0 / a0),
          static_cast<float>(-(1.0 + c) / a0),
          static_cast<float>((1.0 + c) / 2.0 / a0),
          static_cast<float>(-2.0 * c / a0),
          static_cast<float>((1.0 - alfa) / a0),
          0.0F,
          0.0F};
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
  const auto bajo = BiquadAudioComposicion::pasoBajo(corteBajo), altoB = BiquadAudioComposicion::pasoAlto(corteBajo);
  const auto bajoA = BiquadAudioComposicion::pasoBajo(corteAlto), altoA = BiquadAudioComposicion::pasoAlto(corteAlto);
  // Per stage, the section of each lane; both sections of a crossover are alike.
  const std::array<std::array<const BiquadAudioComposicion*, Etapas::carriles>, Etapas::etapas> disenos{{
      {&bajo, &altoB, &bajo, &altoB, &bajo, &altoB, &bajo, &altoB},
      {&bajoA, &altoA, &bajoA, &altoA, &bajoA, &altoA, &bajoA, &altoA},
      {&bajoA, &altoA, &bajoA, &altoA, &bajoA, &altoA, &bajoA, &altoA},
  }};
  for (std::size_t e = 0; e < disenos.size(); ++e) {
    for (std::size_t c = 0; c < Etapas::carriles; ++c) {
      const BiquadAudioComposicion& s = *disenos[e][c];
      const std::array<float, 7> v{s.b0, s.b1, s.b2, s.a1, s.a2, s.z1, s.z2};
      for (std::size_t k = 0; k < v.size(); ++k) etapas_.v[e][k][c] = v[k];
    }
  }
}

void FiltroEcualizador3Bandas::actualizar() {
  const auto lineal = [this](const char* clave) {
    return dbALinealComposicion(static_cast<float>(acotarAjuste(num(clave), 0, -200, 200)));
  };
  ganancias_.publicar({lineal("low"), lineal("mid"), lineal("high")});
}

void FiltroEcualizador3Bandas::procesar(float* l, float* r, int n, ContextoFiltroAudio&) {
  ecualizarTresBandas(etapas_, l, r, n, ganancias_.leer());
}

}  // namespace travia

/*
 * Checks the compressor and the limiter against levels computed by hand from threshold, ratio and
 * output gain. Signals go through in quanta of 480 samples, so the level follower has to carry
 * over between calls, and reduccionDB speaks for the last quantum alone. Square waves keep the
 * peak level constant, which lets the settled gain be compared in dB.
 */
#include "audio/filters/FiltrosCompresionAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/filters/ContextoFiltroAudio.h"
#include "testing/audio/SenalesPrueba.h"

namespace travia {
namespace {

constexpr auto cuadrada = pruebas::ondaCuadrada;

float db(float v) { return 20.0F * std::log10(v); }

// Runs the filter over both sides in quanta of 480 with the given context.
std::vector<float> pasar(FiltroAudioComposicion& f, std::vector<float> x, ContextoFiltroAudio& contexto) {
  // The right side starts as a copy of the left, so returning the left is enough. The last quantum
  // is shortened when the length is no multiple of 480.
  std::vector<float> r = x;
  for (std::size_t i = 0; i < x.size(); i += 480)
    f.procesar(x.data() + i, r.data() + i, static_cast<int>(std::min<std::size_t>(480, x.size() - i)), contexto);
  return x;
}

TEST(FiltroCompresorAudio, ReduceNueveDBDiezPorEncimaDelUmbralYNadaConRelacionUno) {
  struct Caso {
    double ratio, ataque, salida;
    float reduccion, ganancia;  // dB
  };
  // The input sits 10 dB over the threshold, and a ratio of 10 keeps a tenth of that: 9 dB of
  // reduction, or 6 dB net with +3 dB of output gain. A ratio of 0.5 is raised to 1, which leaves
  // just the −4 dB output gain.
  for (const Caso& c : {Caso{10, 6, 0, -9, -9}, Caso{10, 0, 3, -9, -6}, Caso{1, 6, 0, 0, 0}, Caso{0.5, 6, -4, 0, -4}}) {
    SCOPED_TRACE(testing::Message() << "ratio " << c.ratio << " attack " << c.ataque);
    auto comp = FiltroAudioComposicion::crear<FiltroCompresorAudio>();
    comp->establecerAjuste("ratio", ValorAjuste::numero(c.ratio));
    comp->establecerAjuste("attack_time", ValorAjuste::numero(c.ataque));
    comp->establecerAjuste("output_gain", ValorAjuste::numero(c.salida));
    ContextoFiltroAudio contexto;
    const float pico = std::pow(10.0F, -8.0F / 20.0F);  // 10 dB over the default −18
    const auto y = pasar(*comp, cuadrada(9600, pico), contexto);
    EXPECT_NEAR(comp->reduccionDB(), c.reduccion, 0.01F);
    EXPECT_NEAR(db(std::fabs(y.back()) / pico), c.ganancia, 0.01F);
    // Silence after: unity (times the output gain), never NaN.
    const auto s = pasar(*comp, std::vector<float>(4800, 0.0F), contexto);
    // After 100 ms of silence the follower is below the threshold for the whole last quantum, so
    // the reduction is exactly 0.
    EXPECT_EQ(comp->reduccionDB(), 0.0F);
    for (float v : s) ASSERT_EQ(v, 0.0F);
  }
  // Attack 0: the follower takes a rise at once, so the first loud sample is
  // already reduced.
  auto comp = FiltroAudioComposicion::crear<FiltroCompresorAudio>();
  comp->establecerAjuste("attack_time", ValorAjuste::numero(0));
  ContextoFiltroAudio contexto;
  const auto y = pasar(*comp, cuadrada(2, 1.0F), contexto);
  // Full scale is 18 dB over the threshold and the slope is 1 − 1/10, so the first sample drops by
  // 16.2 dB.
  EXPECT_NEAR(db(y[0]), 18.0F * -0.9F, 1e-3F);
}

TEST(FiltroCompresorAudio, LaCadenaLateralBajaConElAudioCrudoDeOtroCanal) {
  const float fuerte = 0.5F;
  const std::vector<float> voz = cuadrada(9600, fuerte);
  // The voice alone peaks near −6 dB, well over the −18 dB threshold. A silent sidechain that
  // leaves it untouched therefore proves that the named channel replaces the filter's own input as
  // the driver.
  struct Caso {
    const char* fuente;
    float musica;  // peak of the channel the sidechain names
    bool reduce;
  };
  for (const Caso& c : {Caso{"Voz", 0.0F, false}, Caso{"id-voz", 0.0F, false}, Caso{"Voz", 0.9F, true},
                        Caso{"id-voz", 0.9F, true}, Caso{"nadie", 0.0F, true}, Caso{"none", 0.0F, true},
                        Caso{"", 0.0F, true}}) {
    SCOPED_TRACE(c.fuente);
    const std::vector<float> lateral = cuadrada(480, c.musica);
    auto comp = FiltroAudioComposicion::crear<FiltroCompresorAudio>();
    comp->establecerAjuste("sidechain_source", ValorAjuste::texto(c.fuente));
    std::vector<float> l = voz, r = voz;
    for (std::size_t i = 0; i < voz.size(); i += 480) {
      ContextoFiltroAudio contexto(static_cast<double>(i) / 48000.0);
      // The filter looks up its source string as it stands, so the same audio is stored under both
      // the id and the name.
      contexto.guardarSenal("id-voz", lateral, lateral);
      contexto.guardarSenal("Voz", lateral, lateral);
      comp->procesar(l.data() + i, r.data() + i, 480, contexto);
    }
    // With no sidechain named or found, the own loud input is compressed.
    if (c.reduce) {
      EXPECT_LT(comp->reduccionDB(), -3.0F);
      EXPECT_LT(std::fabs(l.back()), 0.9F * fuerte);
    } else {
      EXPECT_EQ(comp->reduccionDB(), 0.0F);
      // Bit-exact, since with 0 dB of output gain and nothing over the threshold no sample is
      // multiplied.
      EXPECT_EQ(l.back(), voz.back());
    }
  }
}

TEST(FiltroLimitadorAudio, NuncaPasaDelTechoYDejaIntactoLoQueQuedaDebajo) {
  struct Caso {
    double umbral;
    float pico;
  };
  for (const Caso& c : {Caso{-6, 1.0F}, Caso{-6, 4.0F}, Caso{-0.1, 1.3F}, Caso{-20, 0.7F}, Caso{-60, 1e3F}}) {
    SCOPED_TRACE(testing::Message() << c.umbral << " dB, peak " << c.pico);
    auto lim = FiltroAudioComposicion::crear<FiltroLimitadorAudio>();
    lim->establecerAjuste("threshold", ValorAjuste::numero(c.umbral));
    const float techo = std::pow(10.0F, static_cast<float>(c.umbral) / 20.0F);
    // A burst with random peaks up to c.pico, then a decay.
    std::vector<float> x(4800);
    std::uint32_t s = 12345;
    for (std::size_t i = 0; i < x.size(); ++i) {
      // Unsigned arithmetic wraps modulo 2^32, so the sequence is well defined and repeats on
      // every run. The top 24 bits divided by 2^23, less 1, give a value from −1 up to just under
      // 1.
      s = s * 1664525U + 1013904223U;
      x[i] = c.pico * (static_cast<float>(s >> 8) / 8388608.0F - 1.0F) * std::exp(-static_cast<float>(i) / 2000.0F);
    }
    // No earlier sample is louder than this one, so the follower jumps to exactly this peak and
    // the gain becomes ceiling / peak.
    x[7] = c.pico;
    ContextoFiltroAudio contexto;
    const auto y = pasar(*lim, x, contexto);
    for (float v : y) ASSERT_LE(std::fabs(v), techo);
    EXPECT_NEAR(std::fabs(y[7]), techo, techo * 1e-6F) << "a peak lands on the ceiling";
  }
  auto lim = FiltroAudioComposicion::crear<FiltroLimitadorAudio>();
  ContextoFiltroAudio contexto;
  // 0.49 is just under the −6 dB ceiling of about 0.501, so the gain branch is never entered.
  const std::vector<float> bajo = cuadrada(960, 0.49F);
  EXPECT_EQ(pasar(*lim, bajo, contexto), bajo) << "bit-exact under the ceiling";
  std::vector<float> lleno{1.0F};
  EXPECT_NEAR(pasar(*lim, lleno, contexto)[0], 0.501187F, 1e-6F);
}

}  // namespace
}  // namespace travia

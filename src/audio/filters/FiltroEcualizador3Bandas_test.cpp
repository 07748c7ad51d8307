/*
 * Checks the three-band equaliser from its single sections up to its full output. The sections'
 * coefficients are compared first with independent figures, then steady sines measure the filter's
 * gain in dB, and then noise is compared exactly with a scalar model built from the same sections.
 * The last test leaves signal processing aside and looks up the labels of the registered filter
 * types in the English dictionary.
 */
#include "audio/filters/FiltroEcualizador3Bandas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "audio/DecibelesAudio.h"
#include "audio/filters/CatalogoFiltrosAudio.h"
#include "audio/filters/ContextoFiltroAudio.h"
#include "foundation/Idioma.h"
#include "testing/RecursosPrueba.h"

namespace travia {
namespace {

TEST(BiquadAudioComposicion, CoeficientesDelDisenoEIdentidad) {
  struct Caso {
    bool alto;
    double f;
    std::array<double, 5> esperado;  // b0 b1 b2 a1 a2, worked out in double apart
  };
  // Each low-pass row has unit gain at 0 Hz, where (b0+b1+b2)/(1+a1+a2) is 1: at 1000 Hz both sums
  // are 0.0156645. In the high-pass rows b1 is −2·b0, so a constant input gives zero.
  for (const Caso& c : {
           Caso{false, 1000, {0.003916127, 0.007832253, 0.003916127, -1.815341082, 0.831005589}},
           Caso{false, 800, {0.002550535, 0.005101070, 0.002550535, -1.852146485, 0.862348626}},
           Caso{true, 800, {0.928623778, -1.857247555, 0.928623778, -1.852146485, 0.862348626}},
           Caso{false, 5000, {0.072230875, 0.144461751, 0.072230875, -1.109228792, 0.398152293}},
           Caso{true, 5000, {0.626845271, -1.253690543, 0.626845271, -1.109228792, 0.398152293}},
       }) {
    SCOPED_TRACE(testing::Message() << (c.alto ? "high-pass " : "low-pass ") << c.f);
    const auto s = c.alto ? BiquadAudioComposicion::pasoAlto(c.f) : BiquadAudioComposicion::pasoBajo(c.f);
    const std::array<float, 5> dados{s.b0, s.b1, s.b2, s.a1, s.a2};
    for (std::size_t k = 0; k < 5; ++k) EXPECT_NEAR(dados[k], c.esperado[k], 1e-6) << k;
    EXPECT_EQ(s.z1, 0.0F);
    EXPECT_EQ(s.z2, 0.0F);
  }
  BiquadAudioComposicion identidad;
  // With b0 at 1 and the rest at 0, both states stay at 0, so exact equality holds even for tiny
  // and huge inputs.
  for (const float x : {0.25F, -1.0F, 3.5e-7F, 0.0F, 1e9F}) EXPECT_EQ(identidad.paso(x), x);
}

// The steady gain, in dB, of the equaliser on a sine of frequency f.
double gananciaTono(const DiccionarioAjustes& ajustes, double f) {
  auto eq = FiltroAudioComposicion::crear<FiltroEcualizador3Bandas>(&ajustes);
  const std::size_t n = 48000;
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = 0.5F * static_cast<float>(std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / 48000.0));
  std::vector<float> l = x, r = x;
  ContextoFiltroAudio contexto;
  for (std::size_t i = 0; i < n; i += 480) eq->procesar(l.data() + i, r.data() + i, 480, contexto);
  double entrada = 0.0, salida = 0.0;
  // The second half lasts 24000 samples, which is a whole number of cycles for any even f: 30 Hz
  // gives 15.
  for (std::size_t i = n / 2; i < n; ++i) {  // past the settling
    entrada += static_cast<double>(x[i]) * x[i];
    salida += static_cast<double>(l[i]) * l[i];
    // Both sides get the same input, so a mix-up between left and right state would show here.
    EXPECT_EQ(l[i], r[i]);
  }
  // A ratio of energies, hence 10 and not 20: a tenth of the amplitude leaves 1/100 of the energy,
  // −20 dB. A silent input would divide by zero.
  return 10.0 * std::log10(salida / entrada);
}

TEST(FiltroEcualizador3Bandas, PlanoACeroDBYCadaBandaConSuGanancia) {
  // 800 and 5000 Hz are the crossovers, where two bands overlap most and a phase mismatch between
  // them would show as a dip.
  for (const double f : {30.0, 200.0, 800.0, 1500.0, 5000.0, 9000.0, 16000.0})
    EXPECT_NEAR(gananciaTono({}, f), 0.0, 0.01) << f << " Hz, all bands at 0 dB";

  struct Caso {
    const char* banda;
    double db, f, esperado, tolerancia;
  };
  // The mid band at 2000 Hz gets a wide tolerance because the low and high skirts, still at 0 dB,
  // add to what is left of it.
  for (const Caso& c :
       {Caso{"low", -20, 100, -20, 0.3}, Caso{"low", -20, 2000, 0, 0.3}, Caso{"low", 12, 60, 12, 0.3},
        Caso{"mid", -20, 2000, -18, 2}, Caso{"mid", -20, 100, 0, 0.3}, Caso{"high", -20, 15000, -20, 0.3},
        Caso{"high", -20, 300, 0, 0.1}, Caso{"low", -200, 100, -200, 140}}) {
    SCOPED_TRACE(testing::Message() << c.banda << " " << c.db << " dB at " << c.f << " Hz");
    const double g = gananciaTono({{c.banda, ValorAjuste::numero(c.db)}}, c.f);
    // This row does not use its expected value or tolerance. At 100 Hz, three octaves under 800,
    // the mid band's skirt is already about 72 dB down at 24 dB per octave.
    if (c.db <= -200)
      EXPECT_LT(g, -60.0) << "the band is gone; what is left is the other bands' skirts";
    else
      EXPECT_NEAR(g, c.esperado, c.tolerancia);
  }
}

// The filter against the design written plainly, section after section per
// sample: the same bits for any quantum length, the very short ones (shorter
// than its internal pipeline) and those longer than the mixer's included,
// with every band at its own gain.
TEST(FiltroEcualizador3Bandas, DaLosMismosBitsQueLasSeccionesUnaTrasOtra) {
  struct Referencia {
    using B = BiquadAudioComposicion;
    // Two equal Butterworth sections in a row make one fourth-order filter. The all-pass pair
    // repeats the 5 kHz coefficients but needs its own objects, since its states follow the low
    // band and not the rest.
    std::array<B, 2> lp1{B::pasoBajo(800), B::pasoBajo(800)}, hp1{B::pasoAlto(800), B::pasoAlto(800)},
        lp2{B::pasoBajo(5000), B::pasoBajo(5000)}, hp2{B::pasoAlto(5000), B::pasoAlto(5000)},
        apL{B::pasoBajo(5000), B::pasoBajo(5000)}, apH{B::pasoAlto(5000), B::pasoAlto(5000)};
    static float cascada(std::array<B, 2>& s, float x) { return s[1].paso(s[0].paso(x)); }
    float paso(float x, float gb, float gm, float ga) {
      const float bajo = cascada(lp1, x), resto = cascada(hp1, x);
      const float medio = cascada(lp2, resto), alto = cascada(hp2, resto);
      // Float addition is not associative, so this grouping matters: regrouping the sums could
      // change the last bits and break the exact comparison.
      return gb * (cascada(apL, bajo) + cascada(apH, bajo)) + gm * medio + ga * alto;
    }
  };
  std::vector<float> l(9600), r(9600);
  std::uint32_t semilla = 99;
  for (std::size_t i = 0; i < l.size(); ++i) {
    semilla = semilla * 1664525U + 1013904223U;
    // The top 24 bits fit a float exactly and map to −1 up to just under 1: 0 gives −1 and 8388608
    // gives 0.
    const float ruido = static_cast<float>(semilla >> 8) / 8388608.0F - 1.0F;
    l[i] = 0.3F * std::sin(0.031F * static_cast<float>(i)) + 0.2F * ruido;
    r[i] = 0.5F * ruido;
  }
  const float gb = dbALinealComposicion(6.0F), gm = dbALinealComposicion(-3.0F), ga = dbALinealComposicion(2.0F);
  // Lengths that do not divide 9600 also end on a short block: 7 leaves 3 samples and 1000 leaves
  // 600.
  for (const std::size_t cuanto : {480, 1, 2, 3, 4, 7, 1000}) {
    SCOPED_TRACE(cuanto);
    auto eq = FiltroAudioComposicion::crear<FiltroEcualizador3Bandas>();
    eq->establecerAjuste("low", ValorAjuste::numero(6));
    eq->establecerAjuste("mid", ValorAjuste::numero(-3));
    eq->establecerAjuste("high", ValorAjuste::numero(2));
    std::vector<float> yl = l, yr = r;
    ContextoFiltroAudio contexto;
    for (std::size_t i = 0; i < l.size(); i += cuanto) {
      const auto m = static_cast<int>(std::min(cuanto, l.size() - i));
      eq->procesar(yl.data() + i, yr.data() + i, m, contexto);
      // An empty call between blocks must leave both the audio and the filter's state as they
      // were.
      eq->procesar(yl.data() + i, yr.data() + i, 0, contexto);
    }
    Referencia refL, refR;
    for (std::size_t i = 0; i < l.size(); ++i) {
      // Stops at the first difference, as the recursive states would carry it into the samples
      // after it.
      ASSERT_EQ(yl[i], refL.paso(l[i], gb, gm, ga)) << i;
      ASSERT_EQ(yr[i], refR.paso(r[i], gb, gm, ga)) << i;
    }
  }
}

// Every label of every audio filter type, "ecualizador::Alto" included, has
// its English entry.
TEST(CatalogoFiltrosAudio, CadaEtiquetaTieneSuTraduccion) {
  Idioma idioma({pruebas::carpetaFuentes() / "resources" / "idiomas" / "en.json"});
  idioma.actual(IdiomaApp::ingles);
  EXPECT_EQ(idioma.traducir("ecualizador::Alto"), "High");
  // Gives back the missing text itself, so a failure names the label that lacks an entry.
  const auto traducido = [&idioma](const std::string& texto) {
    return idioma.traducciones().contains(texto) ? "" : texto;
  };
  for (const auto* tipo : CatalogoFiltrosAudio::tipos()) {
    EXPECT_EQ(traducido(std::string(tipo->nombreTipo)), "");
    for (const auto& fila : tipo->propiedades()) {
      EXPECT_EQ(traducido(fila.etiqueta), "") << tipo->tipoID;
      if (fila.ayuda) {
        EXPECT_EQ(traducido(*fila.ayuda), "") << tipo->tipoID;
      }
      // Only list controls carry further labels, one per option.
      if (const auto* lista = std::get_if<ControlAjusteCaptura::Lista>(&fila.control.caso)) {
        for (const auto& opcion : lista->opciones) EXPECT_EQ(traducido(opcion.etiqueta), "") << tipo->tipoID;
      }
    }
  }
}

}  // namespace
}  // namespace travia

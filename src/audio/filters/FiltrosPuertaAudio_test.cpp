#include "audio/filters/FiltrosPuertaAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "audio/filters/CatalogoFiltrosAudio.h"
#include "audio/filters/ContextoFiltroAudio.h"
#include "testing/audio/SenalesPrueba.h"

namespace travia {
namespace {

using pruebas::ondaCuadrada;

// The gain the filter applied to each sample, fed in quanta of 480.
std::vector<float> ganancias(FiltroAudioComposicion& filtro, const std::vector<float>& x) {
  std::vector<float> l = x, r = x;
  ContextoFiltroAudio contexto;
  for (std::size_t i = 0; i < l.size(); i += 480) {
    const int n = static_cast<int>(std::min<std::size_t>(480, l.size() - i));
    filtro.procesar(l.data() + i, r.data() + i, n, contexto);
  }
  std::vector<float> g(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) g[i] = x[i] == 0.0F ? 0.0F : l[i] / x[i];
  return g;
}

std::vector<float> concatenar(std::vector<float> a, const std::vector<float>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(FiltroPuertaRuido, AbreConRampaDe25msYCierraTrasEsperaYLiberacion) {
  auto puerta = FiltroAudioComposicion::crear<FiltroPuertaRuido>();
  // A −20 dBFS tone for 100 ms, then a −60 dBFS tail under the close level.
  const auto g = ganancias(*puerta, concatenar(ondaCuadrada(4800, 0.1F), ondaCuadrada(48000, 0.001F)));
  // A new gate's follower starts at 0, so its first sample opens and closes
  // it again; from the second on it ramps up over 1200 samples.
  EXPECT_EQ(g[0], 0.0F);
  EXPECT_NEAR(g[1], 1.0F / 1200.0F, 1e-7F);
  EXPECT_LT(g[1199], 1.0F);
  EXPECT_EQ(g[1201], 1.0F);
  EXPECT_EQ(g[4799], 1.0F);

  // The 10 ms follower needs ln(0.1 / 10^(−32/20)) × 480 ≈ 663 samples to
  // fall under the close level; then 200 ms of hold and 150 ms of release.
  std::size_t primeraBaja = 4800;
  while (primeraBaja < g.size() && g[primeraBaja] == 1.0F) ++primeraBaja;
  const std::size_t cierre = primeraBaja - 9600;
  EXPECT_NEAR(static_cast<double>(cierre), 4800.0 + 663.0, 2.0);
  std::size_t cero = primeraBaja;
  while (cero < g.size() && g[cero] > 0.0F) ++cero;
  EXPECT_NEAR(static_cast<double>(cero - primeraBaja), 7200.0, 2.0);
  EXPECT_FALSE(puerta->estaAbierta());
}

TEST(FiltroPuertaRuido, UnaRafagaTrasUnLargoSilencioReabreDesdeSuSegundaMuestra) {
  struct Caso {
    double ataqueMs, esperaMs, liberacionMs;
    float segunda;  // gain on the burst's second sample
  };
  for (const Caso& c : {Caso{25, 200, 150, 1.0F / 1200.0F}, Caso{0, 0, 0, 1.0F}}) {
    SCOPED_TRACE(c.ataqueMs);
    auto puerta = FiltroAudioComposicion::crear<FiltroPuertaRuido>();
    puerta->establecerAjuste("attack_time", ValorAjuste::numero(c.ataqueMs));
    puerta->establecerAjuste("hold_time", ValorAjuste::numero(c.esperaMs));
    puerta->establecerAjuste("release_time", ValorAjuste::numero(c.liberacionMs));
    // Open, then a second of near-silence closes it down to 0.
    auto g = ganancias(*puerta, concatenar(ondaCuadrada(4800, 0.1F), ondaCuadrada(48000, 0.0001F)));
    EXPECT_EQ(g.back(), 0.0F);
    g = ganancias(*puerta, ondaCuadrada(960, 0.1F));
    EXPECT_EQ(g[0], 0.0F) << "the first sample opens and closes the gate again";
    EXPECT_NEAR(g[1], c.segunda, 1e-7F);
    EXPECT_TRUE(puerta->estaAbierta());
  }
  // With no release the gain drops to 0 on the first sample past the hold.
  auto puerta = FiltroAudioComposicion::crear<FiltroPuertaRuido>();
  puerta->establecerAjustes({{"attack_time", ValorAjuste::numero(0)},
                             {"hold_time", ValorAjuste::numero(0)},
                             {"release_time", ValorAjuste::numero(0)}});
  const auto g = ganancias(*puerta, concatenar(ondaCuadrada(480, 0.1F), ondaCuadrada(4800, 0.0001F)));
  std::size_t cero = 480;
  while (g[cero] == 1.0F) ++cero;
  EXPECT_EQ(g[cero], 0.0F);
}

// The expander's steady gain in dB for a constant peak level, peak detector.
float gananciaEstable(FiltroExpansorAudio& e, float nivelDB) {
  const auto g = ganancias(e, ondaCuadrada(48000, std::pow(10.0F, nivelDB / 20.0F)));
  return 20.0F * std::log10(g.back());
}

TEST(FiltroExpansorAudio, CurvaConRodillaSuaveYDura) {
  struct Caso {
    double rodilla, ratio;
    float bajoUmbral, esperado;
  };
  // Threshold −40; the knee curve −F (d − K/2)² / (2K) inside ±K/2.
  for (const Caso& c : {Caso{0, 2, 0, 0}, Caso{0, 2, -20, -20}, Caso{10, 2, 0, -1.25F}, Caso{10, 2, -5, -5},
                        Caso{10, 3, -4, -2 * 81.0F / 20.0F}, Caso{10, 2, -20, -20}, Caso{10, 5, -30, -60}}) {
    SCOPED_TRACE(testing::Message() << "knee " << c.rodilla << " ratio " << c.ratio << " at " << c.bajoUmbral);
    auto e = FiltroAudioComposicion::crear<FiltroExpansorAudio>();
    e->establecerAjustes({{"knee_width", ValorAjuste::numero(c.rodilla)},
                          {"ratio", ValorAjuste::numero(c.ratio)},
                          {"detector", ValorAjuste::texto("peak")}});
    EXPECT_NEAR(gananciaEstable(*e, -40.0F + c.bajoUmbral), c.esperado, 0.02F);
  }
  // RMS, the defaults, 20 dB under the threshold: −20 × (2 − 1).
  auto e = FiltroAudioComposicion::crear<FiltroExpansorAudio>();
  EXPECT_NEAR(gananciaEstable(*e, -60.0F), -20.0F, 0.05F);
}

TEST(FiltroExpansorAudio, PreajustePuertaYDeteccionDePicoSinDistinguirMayusculas) {
  // Spikes make peak and RMS detection differ widely.
  std::vector<float> x(9600, 0.0005F);
  for (std::size_t i = 0; i < x.size(); i += 1000) x[i] = 0.5F;
  const auto salida = [&x](const DiccionarioAjustes& a) {
    return ganancias(*FiltroAudioComposicion::crear<FiltroExpansorAudio>(&a), x);
  };
  const auto puerta = salida({{"presets", ValorAjuste::texto("gate")}});
  EXPECT_EQ(puerta, salida({{"presets", ValorAjuste::texto("gate")},
                            {"ratio", ValorAjuste::numero(1.5)},
                            {"attack_time", ValorAjuste::numero(80)},
                            {"release_time", ValorAjuste::numero(900)}}));
  EXPECT_EQ(puerta, salida({{"ratio", ValorAjuste::numero(10)},
                            {"attack_time", ValorAjuste::numero(1)},
                            {"release_time", ValorAjuste::numero(125)}}));
  EXPECT_NE(puerta, salida({}));

  const auto pico = salida({{"detector", ValorAjuste::texto("peak")}});
  EXPECT_EQ(salida({{"detector", ValorAjuste::texto("PEAK")}}), pico);
  EXPECT_NE(salida({{"detector", ValorAjuste::texto("RMS")}}), pico);
}

// Every filter of the catalogue keeps its output finite with any number a
// document or a field can give a setting (and NaN or infinite ones, which a
// text setting can spell), each setting alone and all at once: the values are
// replaced or held in range before any arithmetic or integer conversion.
TEST(CatalogoFiltrosAudio, AjustesNoFinitosNoLleganALasMuestras) {
  constexpr double mayor = std::numeric_limits<double>::max();
  constexpr double infinito = std::numeric_limits<double>::infinity();
  const double extremos[] = {
      std::numeric_limits<double>::quiet_NaN(), infinito, -infinito, mayor, -mayor, 1e300, -1e300, 1e18, -1e18, -0.0,
      std::numeric_limits<double>::denorm_min()};
  // Loud and quiet stretches, so gates and compressors take both paths.
  std::vector<float> x(9600);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = (i < 4800 ? 0.9F : 0.001F) * std::sin(0.05F * static_cast<float>(i));
  const auto comprobar = [&](FiltroAudioComposicion& filtro) {
    std::vector<float> l = x, r = x;
    ContextoFiltroAudio contexto;
    for (std::size_t i = 0; i < x.size(); i += 480) filtro.procesar(l.data() + i, r.data() + i, 480, contexto);
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << i;
    static_cast<void>(filtro.latenciaMuestras());
  };
  for (const double malo : extremos) {
    for (const auto* tipo : CatalogoFiltrosAudio::tipos()) {
      DiccionarioAjustes todos = tipo->ajustesPorDefecto();
      for (auto& [clave, valor] : todos) {
        if (!valor.numero()) continue;
        valor = ValorAjuste::numero(malo);
        SCOPED_TRACE(testing::Message() << tipo->tipoID << " " << clave << " " << malo);
        auto filtro = tipo->crear();
        filtro->establecerAjuste(clave, ValorAjuste::numero(malo));
        comprobar(*filtro);
      }
      SCOPED_TRACE(testing::Message() << tipo->tipoID << " every number " << malo);
      auto filtro = tipo->crear();
      filtro->establecerAjustes(todos);
      comprobar(*filtro);
    }
  }
}

}  // namespace
}  // namespace travia

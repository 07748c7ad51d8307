/*
 * Feeds the meter constant blocks under a clock the test controls, so each figure can be worked
 * out by hand. A captured variable moves the clock between calls where elapsed time matters;
 * elsewhere the clock stands still.
 */
#include "audio/capture/MedidorAudioCaptura.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace travia {
namespace {

// The right side is negated, so the peak is right only if taken from absolute values, and the RMS
// equals `v`.
BloqueAudio bloque(std::size_t n, double t, float v = 0.5F) {
  return BloqueAudio{std::vector<float>(n, v), std::vector<float>(n, -v), t};
}

TEST(MedidorAudioCaptura, SinBloquesNoHayAudio) {
  MedidorAudioCaptura m([] { return 0.0; });
  EXPECT_EQ(m.resumen(), "sin audio");
  EXPECT_EQ(m.rmsDB(), -200);
  EXPECT_EQ(m.muestrasPorSegundo(), 0);
}

TEST(MedidorAudioCaptura, BloquesContiguosAlRitmoRealDan48000PorSegundoYNingunHueco) {
  double reloj = 3.0;
  MedidorAudioCaptura m([&] { return reloj; });
  for (int k = 0; k < 50; ++k) {
    // Block times run a steady 0.1 s ahead of the clock. A constant lead is no gap, since blocks
    // are compared only with each other.
    m.registrar(bloque(1024, 3.1 + k * 1024.0 / 48000));
    reloj += 1024.0 / 48000;
  }
  EXPECT_NEAR(m.maxHueco(), 0, 1e-12);
  EXPECT_NEAR(m.muestrasPorSegundo(), 48000, 1e-6);
  EXPECT_NEAR(m.rmsDB(), 20 * std::log10(0.5), 1e-6);
  EXPECT_EQ(m.pico(), 0.5F);

  MedidorAudioCaptura corto([&] { return reloj; });
  for (int k = 0; k < 20; ++k) {  // 0.43 s: too short for a rate
    corto.registrar(bloque(1024, k * 1024.0 / 48000));
    reloj += 1024.0 / 48000;
  }
  EXPECT_EQ(corto.muestrasPorSegundo(), 0);
}

// The first block ends at 1.01 and the second starts at 1.0, so the 10 ms overlap is reported as a
// positive gap.
TEST(MedidorAudioCaptura, UnBloqueQueRepiteElTiempoAnteriorDejaUnHuecoDeSuDuracion) {
  MedidorAudioCaptura m([] { return 0.0; });
  m.registrar(bloque(480, 1.0));
  m.registrar(bloque(480, 1.0));
  EXPECT_NEAR(m.maxHueco(), 0.01, 1e-12);
}

TEST(MedidorAudioCaptura, ElResumenDiceCadaCifraEnSuSitio) {
  double reloj = 1.0;
  MedidorAudioCaptura m([&] { return reloj; });
  m.registrar(bloque(480, 1.05));
  reloj = 2.0;
  m.registrar(bloque(480, 1.07));
  // The first block leads the clock by 50 ms and the second trails by 930, a drift of -980. The
  // first ends at 1.06, 10 ms before 1.07. The rate is (960 - 480) / 1 s.
  EXPECT_EQ(m.resumen(),
            "2 bloques (1.0 bloques/s, 480 muestras/bloque) · RMS -6.0 dBFS, pico 0.500 · 480 muestras/s · "
            "hueco máx entre bloques 10.00 ms · deriva tiempo-de-bloque vs reloj -980.00 ms en 1.0 s · "
            "tiempo del bloque − reloj al llegar [-930 … 50] ms");
}

// Two blocks with no time between arrivals would divide by zero without the guard on the elapsed
// time.
TEST(MedidorAudioCaptura, ConTodoEnUnMismoInstanteLaTasaEsCero) {
  MedidorAudioCaptura m([] { return 7.0; });
  m.registrar(bloque(100, 7.0));
  m.registrar(bloque(100, 7.1));
  EXPECT_NE(m.resumen().find("(0.0 bloques/s"), std::string::npos);
}

TEST(MedidorAudioCaptura, UnaMuestraNaNSeLeeComoSilencioYNoComoNan) {
  MedidorAudioCaptura m([] { return 0.0; });
  m.registrar(bloque(10, 0.0, std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(m.rmsDB(), -200);
  // Searches the whole line, so the peak must not print as NaN either.
  EXPECT_EQ(m.resumen().find("nan"), std::string::npos);
  EXPECT_NE(m.resumen().find("RMS -200.0 dBFS"), std::string::npos);
}

}  // namespace
}  // namespace travia

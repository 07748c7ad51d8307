#include "audio/CurvaFaderAudio.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

#include "audio/DecibelesAudio.h"

namespace travia {
namespace {

constexpr float infinitoCurva = std::numeric_limits<float>::infinity();

TEST(DecibelesAudio, ConvierteEnAmbosSentidos) {
  struct Caso {
    float db;
    float lineal;
  };
  // Both −250 and −200 must give 0, which pins the cut-off as inclusive; −6 dB is 10^(−0.3) =
  // 0.50119.
  for (const Caso c : {Caso{-250.0F, 0.0F}, Caso{-200.0F, 0.0F}, Caso{0.0F, 1.0F}, Caso{-6.0F, 0.50119F},
                       Caso{6.0F, 1.99526F}}) {
    SCOPED_TRACE(c.db);
    EXPECT_NEAR(dbALinealComposicion(c.db), c.lineal, 1e-4F);
  }
  EXPECT_EQ(linealADbComposicion(0.0F), -infinitoCurva);
  EXPECT_EQ(linealADbComposicion(-0.5F), -infinitoCurva);
  EXPECT_EQ(linealADbComposicion(1.0F), 0.0F);
  EXPECT_NEAR(linealADbComposicion(0.5F), -6.0206F, 1e-3F);
}

TEST(CurvaFaderAudio, LeyesEnAmbosSentidos) {
  struct Caso {
    CurvaFaderAudio curva;
    float posicion;
    float db;
  };
  // The IEC rows from 0.75 down to 0.025 sit on the breakpoints, where a wrong offset would show
  // as a jump. The 0.9 row lies inside the top segment: (0.9 − 1) × 36 = −3.6 dB.
  const Caso casos[] = {
      {CurvaFaderAudio::cubica, 0.5F, -18.0618F},
      {CurvaFaderAudio::cubica, 0.25F, -36.1236F},
      {CurvaFaderAudio::iec, 0.75F, -9.0F},
      {CurvaFaderAudio::iec, 0.5F, -20.0F},
      {CurvaFaderAudio::iec, 0.3F, -30.0F},
      {CurvaFaderAudio::iec, 0.15F, -40.0F},
      {CurvaFaderAudio::iec, 0.075F, -50.0F},
      {CurvaFaderAudio::iec, 0.025F, -60.0F},
      {CurvaFaderAudio::iec, 0.9F, -3.6F},
      {CurvaFaderAudio::logaritmica, 0.5F, 6.0F - 102.0F / std::sqrt(17.0F)},
      {CurvaFaderAudio::logaritmica, 0.1F, 6.0F - 102.0F * std::pow(17.0F, -0.1F)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(::testing::Message() << textoDe(c.curva) << " p=" << c.posicion);
    EXPECT_NEAR(dbDePosicion(c.curva, c.posicion), c.db, 2e-3F);
    EXPECT_NEAR(posicionDeDB(c.curva, c.db), c.posicion, 1e-4F);
  }
}

TEST(CurvaFaderAudio, ExtremosIgualesEnTodasLasLeyes) {
  for (const CurvaFaderAudio curva : todosLosCasos<CurvaFaderAudio>()) {
    SCOPED_TRACE(textoDe(curva));
    EXPECT_EQ(dbDePosicion(curva, 1.0F), 0.0F);
    EXPECT_EQ(dbDePosicion(curva, 0.0F), -infinitoCurva);
    EXPECT_EQ(dbDePosicion(curva, -0.5F), -infinitoCurva);
    for (const float db : {0.0F, 3.0F, 26.0F}) EXPECT_EQ(posicionDeDB(curva, db), 1.0F);
    // The −100 row pins the lower limit as inclusive, and NaN must land on silence rather than
    // spread into a position.
    for (const float db : {-100.0F, -150.0F, -infinitoCurva, std::numeric_limits<float>::quiet_NaN()})
      EXPECT_EQ(posicionDeDB(curva, db), 0.0F);
    // Round trip over the usable range: a fader must land where it was put.
    for (float p = 0.05F; p < 1.0F; p += 0.05F) {
      const float db = dbDePosicion(curva, p);
      // The lowest reading in this loop is about −82.5 dB, from the logarithmic law at 0.05, so
      // the guard skips none of the present steps.
      if (db > -100.0F) {
        EXPECT_NEAR(posicionDeDB(curva, db), p, 1e-4F) << "p=" << p;
      }
    }
  }
}

TEST(CurvaFaderAudio, TextosGuardadosIdaYVuelta) {
  for (const CurvaFaderAudio curva : todosLosCasos<CurvaFaderAudio>())
    EXPECT_EQ(desdeTexto<CurvaFaderAudio>(textoDe(curva)), curva);
  for (const ModoMonitoreoAudio modo : todosLosCasos<ModoMonitoreoAudio>())
    EXPECT_EQ(desdeTexto<ModoMonitoreoAudio>(textoDe(modo)), modo);
  // The round trips above would still pass if a text were renamed; these literals would not, and
  // settings already saved depend on them.
  EXPECT_EQ(textoDe(CurvaFaderAudio::iec), "IEC 60-268-18");
  EXPECT_EQ(textoDe(ModoMonitoreoAudio::soloMonitor), "Solo monitoreo (salida silenciada)");
  EXPECT_EQ(nlohmann::json(CurvaFaderAudio::logaritmica), "Logarítmica");
  EXPECT_EQ(nlohmann::json("Monitoreo y salida").get<ModoMonitoreoAudio>(), ModoMonitoreoAudio::monitorYSalida);
  EXPECT_ANY_THROW((void)nlohmann::json("Cubica").get<CurvaFaderAudio>()) << "read back by exact match only";
  EXPECT_EQ(desdeTexto<ModoMonitoreoAudio>(""), std::nullopt);
}

}  // namespace
}  // namespace travia

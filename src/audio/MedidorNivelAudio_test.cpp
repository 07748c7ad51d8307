/*
 * Drives the meter with synthetic quanta and checks its readings against hand-worked figures. Time
 * comes from the test's own counter, so seconds of decay and hold run without waiting. The
 * ballistics and zone limits are shared statics left at their defaults, and the expected numbers
 * depend on those values.
 */
#include "audio/MedidorNivelAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace travia {
namespace {

constexpr float infinitoMedidor = std::numeric_limits<float>::infinity();
constexpr long cuantoMedidor = 480;

// Keeps the meter and its clock together, so successive calls to cuantos continue one timeline.
// Each quantum is stamped with its start, before the clock advances 10 ms.
struct Alimentador {
  MedidorNivelAudio medidor;
  double tiempo = 0.0;

  void cuantos(int cuantos, float l, float r) {
    std::vector<float> bl(cuantoMedidor), br(cuantoMedidor);
    for (long i = 0; i < cuantoMedidor; ++i) {
      // A square wave: peak and RMS of the same magnitude.
      bl[static_cast<std::size_t>(i)] = (i % 2 ? -l : l);
      br[static_cast<std::size_t>(i)] = (i % 2 ? -r : r);
    }
    for (int k = 0; k < cuantos; ++k) {
      medidor.actualizar(bl.data(), br.data(), cuantoMedidor, tiempo);
      tiempo += 0.01;
    }
  }
};

TEST(MedidorNivelAudio, NuevoLeeMenosInfinitoYVerde) {
  MedidorNivelAudio m;
  const LecturaMedidorAudio l = m.leer();
  EXPECT_EQ(l, LecturaMedidorAudio{});
  EXPECT_EQ(l.picoDB[0], -infinitoMedidor);
  EXPECT_EQ(l.retencionPicoDB[1], -infinitoMedidor);
  EXPECT_EQ(l.tiempo, 0.0);
  EXPECT_EQ(l.zonas(), (std::array{ZonaMedidorAudio::verde, ZonaMedidorAudio::verde}));
  // A length of 0 returns before the null pointers are read, and the stamp of 5.0 is not stored
  // either.
  m.actualizar(nullptr, nullptr, 0, 5.0);
  EXPECT_EQ(m.leer(), LecturaMedidorAudio{});
}

TEST(MedidorNivelAudio, RmsIntegraConConstanteDeTiempo) {
  Alimentador a;
  a.cuantos(1, 1.0F, 0.5F);
  LecturaMedidorAudio l = a.medidor.leer();
  EXPECT_FLOAT_EQ(l.picoDB[0], 0.0F);
  EXPECT_NEAR(l.picoDB[1], -6.0206F, 1e-3F);
  // One 10 ms step of a 0.3 s integrator: 10·log10(1 − e^(−1/30)).
  EXPECT_NEAR(l.rmsDB[0], 10.0F * std::log10(1.0F - std::exp(-1.0F / 30.0F)), 1e-3F);
  EXPECT_NEAR(l.rmsDB[0], -14.8F, 0.05F);
  a.cuantos(299, 1.0F, 0.5F);  // 3 s = ten time constants
  l = a.medidor.leer();
  // After 300 quanta the shortfall is e^(−10), about 0.00005 of the power or 0.0002 dB, well
  // inside the tolerance.
  EXPECT_NEAR(l.rmsDB[0], 0.0F, 1e-3F);
  EXPECT_NEAR(l.rmsDB[1], -6.0206F, 1e-3F);
  // The 300th quantum starts at 299 × 0.01 s.
  EXPECT_NEAR(l.tiempo, 2.99, 1e-9);

  a.medidor.reiniciar();
  // The peaks restart too, but the average is the telling one: had it survived, the next quantum
  // would read about 0 dB instead of −14.8.
  EXPECT_EQ(a.medidor.leer().rmsDB[0], -infinitoMedidor);
  a.cuantos(1, 1.0F, 1.0F);
  EXPECT_NEAR(a.medidor.leer().rmsDB[0], -14.8F, 0.05F) << "reiniciar restarts the average from 0";
}

TEST(MedidorNivelAudio, PicoMostradoCaeYRetencionDuraVeinteSegundos) {
  Alimentador a;
  const float menos6 = std::pow(10.0F, -6.0F / 20.0F);
  a.cuantos(1, menos6, menos6);
  a.cuantos(1, 0.0F, 0.0F);
  LecturaMedidorAudio l = a.medidor.leer();
  EXPECT_EQ(l.picoDB[0], -infinitoMedidor);
  // One silent quantum takes off 11.76 × 0.01 dB, while the instantaneous peak has already gone to
  // −infinity.
  EXPECT_NEAR(l.picoMostradoDB[0], -6.0F - 0.1176F, 1e-3F);
  EXPECT_NEAR(l.retencionPicoDB[0], -6.0F, 1e-3F);

  a.cuantos(99, 0.0F, 0.0F);  // one second of silence
  EXPECT_NEAR(a.medidor.leer().picoMostradoDB[0], -6.0F - 11.76F, 1e-2F);
  // That makes 900 silent quanta, a fall of 105.84 dB from −6, so the shown peak has crossed the
  // cut-off.
  a.cuantos(800, 0.0F, 0.0F);  // past −100 dB
  l = a.medidor.leer();
  EXPECT_EQ(l.picoMostradoDB[0], -infinitoMedidor);
  EXPECT_NEAR(l.retencionPicoDB[0], -6.0F, 1e-3F) << "held within 20 s";

  a.cuantos(1100, 0.0F, 0.0F);  // now 20.01 s after the peak at t = 0
  l = a.medidor.leer();
  EXPECT_EQ(l.retencionPicoDB[0], -infinitoMedidor) << "hold expired: drops to the current peak";

  // A louder peak replaces the hold at once; an equal one restarts its time.
  a.cuantos(1, 0.25F, 0.25F);
  // The hold moves from −12.04 dB to −6.02 dB within one quantum.
  a.cuantos(1, 0.5F, 0.5F);
  EXPECT_NEAR(a.medidor.leer().retencionPicoDB[0], -6.0206F, 1e-3F);
}

TEST(MedidorNivelAudio, Zonas) {
  struct Caso {
    float db;
    ZonaMedidorAudio zona;
  };
  // Each limit belongs to the hotter zone: −9 is red and −20 yellow, and 0.01 dB less falls into
  // the zone below.
  for (const Caso c : {Caso{0.0F, ZonaMedidorAudio::rojo}, Caso{-9.0F, ZonaMedidorAudio::rojo},
                       Caso{-9.01F, ZonaMedidorAudio::amarillo}, Caso{-20.0F, ZonaMedidorAudio::amarillo},
                       Caso{-20.01F, ZonaMedidorAudio::verde}, Caso{-infinitoMedidor, ZonaMedidorAudio::verde}}) {
    SCOPED_TRACE(c.db);
    EXPECT_EQ(LimitesZonaMedidorAudio::de(c.db), c.zona);
  }
  EXPECT_EQ(desdeTexto<ZonaMedidorAudio>("amarillo"), ZonaMedidorAudio::amarillo);
  EXPECT_EQ(textoDe(ZonaMedidorAudio::rojo), "rojo");
}

}  // namespace
}  // namespace travia

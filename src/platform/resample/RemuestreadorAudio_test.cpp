/*
 * Tests the resampler with a 1 kHz sine taken from 44.1 to 48 kHz, once in a single call and once
 * in packets, and compares length, samples, level and pitch. It also checks that impossible rates
 * give no converter.
 */
#include "platform/resample/RemuestreadorAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace travia::plataforma {
namespace {

std::vector<float> seno(double f, double fs, std::size_t n) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * f * static_cast<double>(i) / fs));
  return x;
}

TEST(RemuestreadorAudio, PaquetesSeguidosDanLoMismoQueUnoSoloYLaCantidadQueManda) {
  const auto x = seno(1000, 44100, 44100);
  auto entero = RemuestreadorAudio::crear(44100, 48000);
  auto trozos = RemuestreadorAudio::crear(44100, 48000);
  ASSERT_TRUE(entero && trozos);
  std::vector<float> l1(60000), r1(60000), l2(60000), r2(60000);
  const auto n1 = entero->convertir(x.data(), x.data(), 44100, l1.data(), r1.data(), 60000);
  std::int64_t n2 = 0;
  // 44100 frames in steps of 441 make 100 packets of 10 ms. n2 places each output right after the
  // last and shrinks the capacity left.
  for (std::size_t i = 0; i < x.size(); i += 441) {
    const auto hechas = trozos->convertir(x.data() + i, x.data() + i, 441, l2.data() + n2, r2.data() + n2,
                                          60000 - n2);
    ASSERT_GE(hechas, 0);
    n2 += hechas;
  }
  EXPECT_EQ(n1, n2);
  EXPECT_NEAR(static_cast<double>(n1), 48000.0, 64.0);  // less only the filter's delay
  for (std::int64_t i = 0; i < n1; ++i) ASSERT_NEAR(l1[static_cast<std::size_t>(i)], l2[static_cast<std::size_t>(i)], 1e-6) << i;

  // A 1 kHz sine stays a 1 kHz sine at the new rate, at the same level.
  const auto* cola = l1.data() + n1 - 4800;
  double energia = 0;
  double cruces = 0;
  for (int i = 1; i < 4800; ++i) {
    energia += static_cast<double>(cola[i]) * cola[i];
    if ((cola[i - 1] < 0) != (cola[i] < 0)) ++cruces;
  }
  // A sine of amplitude 0.5 has an RMS of about 0.354; the loop starts at 1, hence 4799 samples.
  EXPECT_NEAR(std::sqrt(energia / 4799), 0.5 / std::numbers::sqrt2, 0.01);
  // 4800 frames last 0.1 s and a sine crosses zero twice a cycle: 200 crossings give 1000 Hz, and
  // one crossing more shifts it by 5.
  EXPECT_NEAR(cruces / 2 / 0.1, 1000, 15);
}

TEST(RemuestreadorAudio, FrecuenciasImposiblesNoDanConversor) {
  EXPECT_EQ(RemuestreadorAudio::crear(0, 48000), nullptr);
  EXPECT_EQ(RemuestreadorAudio::crear(44100, -1), nullptr);
}

}  // namespace
}  // namespace travia::plataforma

#include "audio/AnilloMuestrasAudio.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace travia {
namespace {

TEST(AnilloMuestrasAudio, LecturaQueCruzaElFinalDevuelveEnOrdenYDejaCeros) {
  AnilloMuestrasAudio anillo(4);  // 16 slots keep the wrap visible
  ASSERT_EQ(anillo.capacidad(), 16);
  std::vector<float> l(10), r(10);
  std::iota(l.begin(), l.end(), 1.0F);
  std::iota(r.begin(), r.end(), 101.0F);
  const std::int64_t inicio = 16 * 1000 + 11;  // slots 11 … 15 then 0 … 4
  anillo.escribir(inicio, l.data(), r.data(), 10);

  std::vector<float> ol(10), orr(10);
  anillo.leer(inicio, 10, ol.data(), orr.data());
  EXPECT_EQ(ol, l);
  EXPECT_EQ(orr, r);
  anillo.leer(inicio, 10, ol.data(), orr.data());
  EXPECT_EQ(ol, std::vector<float>(10, 0.0F)) << "a read must clear so stale audio never repeats";
  EXPECT_EQ(orr, std::vector<float>(10, 0.0F));
}

TEST(AnilloMuestrasAudio, EscrituraMasLargaQueElAnilloGuardaLaCola) {
  AnilloMuestrasAudio anillo(2);
  std::vector<float> l{1, 2, 3, 4, 5, 6}, r{1, 2, 3, 4, 5, 6};
  anillo.escribir(0, l.data(), r.data(), 6);
  std::vector<float> ol(4), orr(4);
  anillo.leer(2, 4, ol.data(), orr.data());
  EXPECT_EQ(ol, (std::vector<float>{3, 4, 5, 6}));
}

TEST(AnilloMuestrasAudio, FundirSobreTramosQueSeSolapanYCruzanElFinal) {
  // The channel crossfades a run over one a few slots later, across the wrap:
  // each slot must take its partner's sample as it was written, not one the
  // same pass has already blended.
  AnilloMuestrasAudio anillo(4);
  std::vector<float> l(10), r(10);
  std::iota(l.begin(), l.end(), 1.0F);
  std::iota(r.begin(), r.end(), 101.0F);
  const std::int64_t inicio = 16 * 7 + 12;  // slots 12 … 15 then 0 … 5
  anillo.escribir(inicio, l.data(), r.data(), 10);
  const std::vector<float> pesos{0.25F, 0.5F, 0.75F, 1.0F};
  anillo.fundir(inicio + 1, inicio + 3, pesos.data(), 4);
  std::vector<float> ol(10), orr(10);
  anillo.leer(inicio, 10, ol.data(), orr.data());
  EXPECT_EQ(ol, (std::vector<float>{1, 2.5F, 4, 5.5F, 7, 6, 7, 8, 9, 10}));
  EXPECT_EQ(orr, (std::vector<float>{101, 102.5F, 104, 105.5F, 107, 106, 107, 108, 109, 110}));
}

}  // namespace
}  // namespace travia

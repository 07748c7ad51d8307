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

}  // namespace
}  // namespace travia

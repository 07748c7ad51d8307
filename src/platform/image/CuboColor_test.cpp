#include "platform/image/CuboColor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace travia::plataforma::nodos {
namespace {

// Trilinear lookup written out per channel in double, straight from the
// definition: the colour un-premultiplied and held to [0, 1], the eight
// surrounding entries weighted by the distances along r, g and b.
std::array<double, 4> esperado(const float* p, const std::vector<float>& cubo, int lado) {
  const double alfa = p[3];
  double f[3];
  int i0[3];
  for (int c = 0; c < 3; ++c) {
    double v = alfa > 0 ? p[c] / alfa : 0.0;
    v = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0) * (lado - 1);
    i0[c] = std::min(static_cast<int>(v), lado - 2);
    f[c] = v - i0[c];
  }
  std::array<double, 4> s{};
  for (int esquina = 0; esquina < 8; ++esquina) {
    double peso = 1;
    int indice = 0, paso = 1;
    for (int c = 0; c < 3; ++c, paso *= lado) {
      const int arriba = (esquina >> c) & 1;
      peso *= arriba ? f[c] : 1 - f[c];
      indice += (i0[c] + arriba) * paso;
    }
    for (int k = 0; k < 4; ++k) s[static_cast<std::size_t>(k)] += peso * cubo[static_cast<std::size_t>(4 * indice + k)];
  }
  const double a = std::clamp(s[3], 0.0, 1.0) * alfa;
  return {s[0] * a, s[1] * a, s[2] * a, a};
}

// A table of random entries (alpha under 1 in places, or 1 throughout as a
// .cube gives, which takes its own path), pixels anywhere in and out of
// range, transparent, NaN, and a count that leaves a tail past the batches;
// worked in place as a chain of kernels does.
TEST(CuboColor, CadaPixelTomaLaMezclaTrilinealDeSusOchoEntradas) {
  std::uint32_t s = 4242;
  auto azar = [&s] {
    s = s * 1664525U + 1013904223U;
    return static_cast<float>(s >> 8) / 16777216.0f;
  };
  const struct {
    int lado;
    bool opaca;
  } casos[] = {{2, false}, {5, false}, {33, false}, {33, true}};
  for (const auto [lado, opaca] : casos) {
    SCOPED_TRACE(testing::Message() << lado << (opaca ? " opaca" : ""));
    std::vector<float> cubo(static_cast<std::size_t>(lado * lado * lado * 4));
    for (std::size_t i = 0; i < cubo.size(); ++i) cubo[i] = i % 4 == 3 ? (opaca ? 1.0f : 0.5f + azar()) : azar();
    ASSERT_EQ(cuboOpaco(cubo.data(), lado), opaca);
    std::vector<float> px;
    for (int i = 0; i < 61; ++i) {
      const float a = i % 7 == 0 ? 0.0f : azar();
      px.insert(px.end(), {azar() * a, azar() * a, azar() * a, a});
    }
    // Over the top, below zero, NaN, and the very corners.
    px.insert(px.end(), {2.0f, 0.5f, -1.0f, 1.0f, std::nanf(""), 0.2f, 0.3f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f,
                         0.0f, 1.0f});
    const std::vector<float> entrada = px;
    const int n = static_cast<int>(px.size() / 4);
    filaCuboColor(px.data(), px.data(), n, cubo.data(), lado, opaca);
    for (int i = 0; i < n; ++i) {
      const auto e = esperado(entrada.data() + 4 * i, cubo, lado);
      for (int k = 0; k < 4; ++k)
        ASSERT_NEAR(px[static_cast<std::size_t>(4 * i + k)], e[static_cast<std::size_t>(k)], 2e-6) << i << " " << k;
    }
  }
}

// Bytes read straight must give the bits the float row of the same buffer
// gives, or a tile's bytes would depend on which path it took.
TEST(CuboColor, DesdeBytesComoDesdeSuFilaFlotante) {
  for (const bool opaca : {false, true}) {
    SCOPED_TRACE(opaca);
    std::vector<float> cubo(33 * 33 * 33 * 4);
    for (std::size_t i = 0; i < cubo.size(); ++i)
      cubo[i] = opaca && i % 4 == 3 ? 1.0f : static_cast<float>((i * 2654435761U) % 1000) / 999.0f;
    std::vector<std::uint8_t> bgra;
    for (int i = 0; i < 77; ++i) {
      const auto a = static_cast<std::uint8_t>(i % 5 == 0 ? 255 : i * 3);
      bgra.insert(bgra.end(), {static_cast<std::uint8_t>(i * 7 % (a + 1)), static_cast<std::uint8_t>(i * 13 % (a + 1)),
                               static_cast<std::uint8_t>(i * 29 % (a + 1)), a});
    }
    const int n = static_cast<int>(bgra.size() / 4);
    std::vector<float> fila(bgra.size()), desdeBytes(bgra.size());
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < 4; ++c)
        fila[static_cast<std::size_t>(4 * i + c)] =
            static_cast<float>(bgra[static_cast<std::size_t>(4 * i + (c < 3 ? 2 - c : 3))]) * (1.0f / 255.0f);
    filaCuboColor(fila.data(), fila.data(), n, cubo.data(), 33, opaca);
    filaCuboColorBGRA(bgra.data(), desdeBytes.data(), n, cubo.data(), 33, opaca);
    EXPECT_TRUE(fila == desdeBytes);
  }
}

}  // namespace
}  // namespace travia::plataforma::nodos

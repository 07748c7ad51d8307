#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/image/Almacenes.h"
#include "platform/image/Vector.h"

namespace travia::plataforma {
namespace {

// The row store takes eight pixels at a time where the processor allows:
// every pixel must get the bytes the one-pixel form gives, edges of the
// rounding and values out of range included.
TEST(AlmacenBGRA, CadaPixelComoLaFormaDeUnPixel) {
  const float especiales[] = {0.0f, 1.0f, -0.3f, 1.7f, 0.5f / 255.0f, 1.5f / 255.0f, 254.5f / 255.0f,
                              std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1e-40f, 0.9999999f};
  for (int n : {1, 7, 8, 9, 23, 64}) {
    SCOPED_TRACE(n);
    std::vector<float> rgba(4 * static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < rgba.size(); ++k)
      rgba[k] = k % 3 == 0 ? especiales[(k / 3) % std::size(especiales)] : static_cast<float>(k * 37 % 300) / 280.0f;
    std::vector<std::uint8_t> fila(4 * static_cast<std::size_t>(n)), uno(4);
    almacen::filaBGRA(rgba.data(), fila.data(), n);
    for (int i = 0; i < n; ++i) {
      simd::aBGRA(simd::cargar(rgba.data() + 4 * i), uno.data());
      for (int c = 0; c < 4; ++c) EXPECT_EQ(fila[4 * static_cast<std::size_t>(i) + c], uno[c]) << i << " " << c;
    }
  }
}

}  // namespace
}  // namespace travia::plataforma

#include "platform/image/RemuestreoEntero.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/image/Imagen.h"
#include "testing/image/ImagenesPrueba.h"

namespace travia::plataforma {
namespace {

using pruebas::Bgra8;
using pruebas::bufferBGRA;
using pruebas::pixel;

// A picture the float nodes must compute: an identity kernel hides the
// buffer's bytes from the resampler.
Imagen sinBytes(const Imagen& i) {
  static const auto identidad = std::make_shared<const KernelColor>(
      KernelColor{"identidad", [](std::span<const float* const> e, float* s, int n, std::span<const float>) {
                    std::memmove(s, e[0], sizeof(float) * 4 * static_cast<std::size_t>(n));
                  }});
  return Imagen::aplicar(identidad, i.extension(), {i}, {});
}

// Premultiplied, with sharp edges and partly transparent pixels for the
// lobes to ring on.
Imagen fuentePrueba() {
  static const auto b = bufferBGRA(97, 61, [](int x, int f) {
    const auto a = static_cast<std::uint8_t>((x / 7 + f / 5) % 3 == 0 ? 255 : 40 + 3 * f);
    auto c = [&](int v) { return static_cast<std::uint8_t>(v % (a + 1)); };
    return Bgra8{c(x * 13), c((x ^ f) * 7), c(f * 29), a};
  });
  return Imagen::desdeBuffer(b);
}

struct CasoRemuestreo {
  const char* nombre;
  Imagen (*receta)(const Imagen&);
  int w, h;
};

// Every integer path: resampling kernels, replicated and transparent edges,
// sharpening with weights past 1, a convolution that needs coarser ones and
// the wide blur's block sums.
const CasoRemuestreo kCasos[] = {
    {"lanczos ×2/3", [](const Imagen& e) { return e.escaladaLanczos(2.0 / 3.0); }, 65, 41},
    {"lanczos ×1.9 aspecto 0.6", [](const Imagen& e) { return e.escaladaLanczos(1.9, 0.6); }, 111, 116},
    {"lanczos ×0.2", [](const Imagen& e) { return e.escaladaLanczos(0.2); }, 20, 13},
    {"bicúbica ×1.3", [](const Imagen& e) { return e.escaladaBicubica(1.3); }, 127, 80},
    {"área ×0.45 sin replicar bordes",
     [](const Imagen& e) { return e.transformada(Transformacion::escala(0.45, 0.45), true); }, 45, 28},
    {"nitidez con bordes repetidos",
     [](const Imagen& e) {
       return e.fijadaAExtension().convolucion3x3({-1, -1, -1, -1, 9, -1, -1, -1, -1}, 0).recortada(e.extension());
     },
     97, 61},
    {"convolución con sesgo y bordes transparentes",
     [](const Imagen& e) {
       return e.convolucion3x3({0.5f, 3, -0.25f, 7.5f, -2, 1, 0, 0.125f, 0.3f}, 0.02f);
     },
     99, 63},
    // Coarse blocks of 8 and 16 rows and columns, clamped edges included.
    {"desenfoque ancho σ 100 con bordes repetidos",
     [](const Imagen& e) { return e.fijadaAExtension().desenfoqueGaussiano(100).recortada(e.extension()); }, 97, 61},
    {"desenfoque ancho σ 200 sin bordes", [](const Imagen& e) { return e.desenfoqueGaussiano(200); }, 97, 61},
};

TEST(RemuestreoEntero, SigueALaRutaFlotanteAMenosDeUnNivel) {
  const Imagen i = fuentePrueba();
  for (const CasoRemuestreo& c : kCasos) {
    SCOPED_TRACE(c.nombre);
    const auto enteros = pruebas::renderBGRA(c.receta(i), c.w, c.h, {.hilos = 1});
    const auto flotantes = pruebas::renderBGRA(c.receta(sinBytes(i)), c.w, c.h, {.hilos = 1});
    int peor = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        for (int k = 0; k < 4; ++k) peor = std::max(peor, std::abs(pixel(*enteros, x, y)[k] - pixel(*flotantes, x, y)[k]));
    EXPECT_LE(peor, 1);
  }
}

TEST(RemuestreoEntero, AVX2YLaFormaBaseDanLosMismosBytes) {
  const Imagen i = fuentePrueba();
  for (const CasoRemuestreo& c : kCasos) {
    SCOPED_TRACE(c.nombre);
    nodos::usarAvx2EnEnteros = false;
    const auto base = pruebas::bytesVisibles(*pruebas::renderBGRA(c.receta(i), c.w, c.h, {.hilos = 1}));
    nodos::usarAvx2EnEnteros = true;
    EXPECT_TRUE(pruebas::bytesVisibles(*pruebas::renderBGRA(c.receta(i), c.w, c.h, {.hilos = 1})) == base);
  }
}

// A source with fewer pixels than the kernel has taps keeps the float path.
TEST(RemuestreoEntero, SinPesosCuandoLaFuenteEsMasEstrechaQueLosTaps) {
  const nodos::ClavePesos clave{0, 0, 4, 10, 0, 6, 0.5, 0, true};
  EXPECT_EQ(nodos::pesosEje(clave, [](int, float*) { return 0; }), nullptr);
}

}  // namespace
}  // namespace travia::plataforma

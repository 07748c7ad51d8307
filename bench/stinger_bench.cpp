// Plays a stinger between two scenes at 1920 × 1080, 30 frames a second, as
// a canvas does: per frame the transition decodes what it needs and the
// result is composited. Prints the frames, the slowest one and how many took
// longer than a frame's 33 ms. bench/compare-stinger runs it beside ffmpeg
// decoding the same clip.
//
// Usage: travia_bench_stinger <clip>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "compositor/transitions/TransicionStinger.h"
#include "testing/image/ImagenesPrueba.h"

int main(int argc, char** argv) {
  using namespace travia;
  using plataforma::Imagen;
  if (argc < 2) {
    std::fprintf(stderr, "uso: %s <clip>\n", argv[0]);
    return 2;
  }
  auto t = TransicionRender::crear<TransicionStinger>({{"path", ValorAjuste::texto(argv[1])},
                                                      {"transition_point", ValorAjuste::numero(500)}});
  if (!t->duracionPropia()) {
    std::fprintf(stderr, "no se pudo abrir el stinger\n");
    return 1;
  }
  constexpr int W = 1920, H = 1080;
  ContextoRenderComposicion c(nullptr, 0, {W, H}, 30);
  const Imagen a = Imagen::color({0.8f, 0.2f, 0.1f, 1}).recortada({0, 0, W, H});
  const Imagen b = Imagen::color({0.1f, 0.3f, 0.9f, 1}).recortada({0, 0, W, H});
  const double duracion = *t->duracionPropia();
  const int cuadros = static_cast<int>(duracion * 30);
  using reloj = std::chrono::steady_clock;
  double peor = 0, total = 0;
  int tarde = 0;
  t->comenzar(0);
  for (int i = 0; i < cuadros; ++i) {
    const auto antes = reloj::now();
    (void)pruebas::renderBGRA(t->mezclar(a, b, i / 30.0 / duracion, c), W, H);
    const double s = std::chrono::duration<double>(reloj::now() - antes).count();
    total += s;
    peor = std::max(peor, s);
    if (s > 1.0 / 30) ++tarde;
  }
  t->terminar();
  std::printf("%d %.4f %.4f %d\n", cuadros, total, peor, tarde);
  return 0;
}

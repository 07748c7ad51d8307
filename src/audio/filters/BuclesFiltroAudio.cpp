#include "audio/filters/BuclesFiltroAudio.h"

namespace travia {

// Not under ThreadSanitizer: the loader runs the picker before the
// sanitizer's runtime exists, and the instrumented picker crashes there.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
#define TRAVIA_ANCHO __attribute__((target_clones("avx2", "default")))
#else
#define TRAVIA_ANCHO
#endif

// One side after the other: each sample is multiplied once whatever the
// pointers share, so the loops need no alias check to vectorise.
TRAVIA_ANCHO void escalarLados(float* l, float* r, int n, float g) noexcept {
#pragma GCC unroll 4
  for (int i = 0; i < n; ++i) l[i] *= g;
#pragma GCC unroll 4
  for (int i = 0; i < n; ++i) r[i] *= g;
}

TRAVIA_ANCHO void escalarLadosPorMuestra(float* l, float* r, const float* g, int n) noexcept {
#pragma GCC unroll 4
  for (int i = 0; i < n; ++i) l[i] *= g[i];
#pragma GCC unroll 4
  for (int i = 0; i < n; ++i) r[i] *= g[i];
}

}  // namespace travia

#include "platform/image/CuboColor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace travia::plataforma::nodos {

namespace {

// Eight lanes, carried as two halves by the baseline build: the same
// operations lane by lane in both, so the same bits. Passed by reference
// only, so a wide one never crosses a call of the baseline build.
using V8 = float __attribute__((vector_size(32)));
using V8i = std::int32_t __attribute__((vector_size(32)));
using V4 = float __attribute__((vector_size(16)));

constexpr int kLote = 8;

// Where each of eight pixels falls in the cube, worked out eight at a time:
// the corner below it on each axis and how far past that corner it lies.
struct Lote {
  float alfa[kLote], fr[kLote], fg[kLote], fb[kLote];
  // The corner's entry, in floats from the table's start.
  std::int32_t esquina[kLote];
};

// Eight BGRA byte pixels as the float values the engine reads them as
// (premultiplied RGBA, byte · (1/255)), two pixels to a vector.
using V8u8 = std::uint8_t __attribute__((vector_size(8)));
[[gnu::always_inline]] inline void desdeBytes(const std::uint8_t* p, V8 q[4]) noexcept {
  for (int k = 0; k < 4; ++k) {
    V8u8 b;
    std::memcpy(&b, p + 8 * k, sizeof b);
    // Through whole numbers: straight from bytes the compiler converts one
    // lane at a time.
    const V8 f = __builtin_convertvector(__builtin_convertvector(b, V8i), V8) * (1.0f / 255.0f);
    q[k] = __builtin_shufflevector(f, f, 2, 1, 0, 3, 6, 5, 4, 7);
  }
}

[[gnu::always_inline]] inline void situar(const V8 (&q)[4], int lado, Lote& l) noexcept {
  // q: pixels 0–1, 2–3, 4–5, 6–7
  // Channels into lanes, pixel k in lane k.
  const V8i canal01 = {0, 4, 8, 12, 1, 5, 9, 13}, canal23 = {2, 6, 10, 14, 3, 7, 11, 15};
  const V8 rg0 = __builtin_shuffle(q[0], q[1], canal01), rg1 = __builtin_shuffle(q[2], q[3], canal01);
  const V8 ba0 = __builtin_shuffle(q[0], q[1], canal23), ba1 = __builtin_shuffle(q[2], q[3], canal23);
  const V8i bajos = {0, 1, 2, 3, 8, 9, 10, 11}, altos = {4, 5, 6, 7, 12, 13, 14, 15};
  const V8 canales[3] = {__builtin_shuffle(rg0, rg1, bajos), __builtin_shuffle(rg0, rg1, altos),
                         __builtin_shuffle(ba0, ba1, bajos)};
  const V8 alfa = __builtin_shuffle(ba0, ba1, altos);
  const auto m = static_cast<float>(lado - 1);
  float* fracciones[3] = {l.fr, l.fg, l.fb};
  const std::int32_t pasos[3] = {4, 4 * lado, 4 * lado * lado};
  V8i esquina{};
  const V8i tope = V8i{} + (lado - 2);
  // One division for the three channels.
  const V8 inverso = alfa > 0.0f ? 1.0f / alfa : V8{};
  for (int c = 0; c < 3; ++c) {
    // Straight colour held to [0, 1], NaN to 0, so no index leaves the table;
    // a transparent pixel takes the cube's first entry.
    V8 v = canales[c] * inverso;
    v = v > 0.0f ? v : V8{};
    v = v < 1.0f ? v : V8{} + 1.0f;
    v *= m;
    V8i i = __builtin_convertvector(v, V8i);
    i = i < tope ? i : tope;
    const V8 f = v - __builtin_convertvector(i, V8);
    std::memcpy(fracciones[c], &f, sizeof f);
    esquina += i * pasos[c];
  }
  std::memcpy(l.esquina, &esquina, sizeof esquina);
  std::memcpy(l.alfa, &alfa, sizeof alfa);
}

// Each load takes two entries side by side along r, so the blends along g
// and b work on both at once and the last, along r, on the two halves.
template <bool Opaca>
[[gnu::always_inline]] inline void mezclar(const Lote& l, int k, const float* cubo, std::size_t pasoG,
                                           std::size_t pasoB, float* d) noexcept {
  const float* v = cubo + l.esquina[k];
  V8 e[4];
  std::memcpy(&e[0], v, sizeof(V8));
  std::memcpy(&e[1], v + pasoG, sizeof(V8));
  std::memcpy(&e[2], v + pasoB, sizeof(V8));
  std::memcpy(&e[3], v + pasoB + pasoG, sizeof(V8));
  const float fg = l.fg[k], fb = l.fb[k], fr = l.fr[k];
  const V8 y0 = e[0] + fg * (e[1] - e[0]), y1 = e[2] + fg * (e[3] - e[2]);
  const V8 z = y0 + fb * (y1 - y0);
  const V4 z0 = __builtin_shufflevector(z, z, 0, 1, 2, 3), z1 = __builtin_shufflevector(z, z, 4, 5, 6, 7);
  const V4 sal = z0 + fr * (z1 - z0);
  // The table's alpha scales the pixel's own; the result is premultiplied again.
  // Held to [0, 1] as std::clamp holds it, in lanes: the scalar form
  // branches on every pixel. A table whose alpha is 1 throughout blends to
  // exactly 1, so there the pixel's own alpha is the answer, same bits.
  V4 a = V4{} + l.alfa[k];
  if constexpr (!Opaca) {
    const V4 t = __builtin_shufflevector(sal, sal, 3, 3, 3, 3);
    a *= t < 0.0f ? V4{} : 1.0f < t ? V4{} + 1.0f : t;
  }
  const V4 p = __builtin_shufflevector(sal * a, a, 0, 1, 2, 7);
  std::memcpy(d, &p, sizeof p);
}

template <bool Opaca, class Cargar>
[[gnu::always_inline]] inline void fila(const Cargar& cargar, float* salida, int n, const float* cubo,
                                        int lado) noexcept {
  const std::size_t pasoG = 4 * static_cast<std::size_t>(lado), pasoB = pasoG * static_cast<std::size_t>(lado);
  Lote l;
  V8 q[4];
  int i = 0;
  // Each batch is read whole before any of it is written: salida may be the input.
  for (; i + kLote <= n; i += kLote) {
    cargar(i, kLote, q);
    situar(q, lado, l);
    for (int k = 0; k < kLote; ++k) mezclar<Opaca>(l, k, cubo, pasoG, pasoB, salida + 4 * (i + k));
  }
  if (i < n) {
    // The tail through a whole batch, padded with transparent pixels.
    const int cuantos = n - i;
    cargar(i, cuantos, q);
    situar(q, lado, l);
    for (int k = 0; k < cuantos; ++k) mezclar<Opaca>(l, k, cubo, pasoG, pasoB, salida + 4 * (i + k));
  }
}

}  // namespace

// Not under ThreadSanitizer: the loader runs the picker before the
// sanitizer's runtime exists, and the instrumented picker crashes there.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
#define TRAVIA_CLONES_AVX2 __attribute__((target_clones("avx2", "default")))
#else
#define TRAVIA_CLONES_AVX2
#endif

TRAVIA_CLONES_AVX2
void filaCuboColor(const float* entrada, float* salida, int n, const float* cubo, int lado, bool opaca) noexcept {
  const auto cargar = [entrada](int i, int cuantos, V8(&q)[4]) {
    std::memset(q, 0, sizeof q);
    std::memcpy(q, entrada + 4 * i, sizeof(float) * 4 * static_cast<std::size_t>(cuantos));
  };
  if (opaca) return fila<true>(cargar, salida, n, cubo, lado);
  fila<false>(cargar, salida, n, cubo, lado);
}

TRAVIA_CLONES_AVX2
void filaCuboColorBGRA(const std::uint8_t* entrada, float* salida, int n, const float* cubo, int lado,
                       bool opaca) noexcept {
  const auto cargar = [entrada](int i, int cuantos, V8(&q)[4]) {
    if (cuantos == kLote) return desdeBytes(entrada + 4 * i, q);
    std::uint8_t resto[4 * kLote] = {};
    std::memcpy(resto, entrada + 4 * i, 4 * static_cast<std::size_t>(cuantos));
    desdeBytes(resto, q);
  };
  if (opaca) return fila<true>(cargar, salida, n, cubo, lado);
  fila<false>(cargar, salida, n, cubo, lado);
}

bool cuboOpaco(const float* cubo, int lado) noexcept {
  const std::size_t n =
      static_cast<std::size_t>(lado) * static_cast<std::size_t>(lado) * static_cast<std::size_t>(lado);
  for (std::size_t i = 0; i < n; ++i)
    if (cubo[4 * i + 3] != 1.0f) return false;
  return true;
}

}  // namespace travia::plataforma::nodos

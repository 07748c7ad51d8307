/*
 * Holds the arithmetic of the keying, colour correction, masking and mixing kernels and hands each
 * out through an accessor. The first accessor called registers the whole set by name; each
 * accessor then looks up its own kernel once and keeps the pointer. The colour kernels share one
 * path: un-premultiply, change colour or alpha, clamp where the formula can leave 0…1, premultiply
 * again. The chroma key also needs neighbouring pixels, so it is a general kernel that asks for a
 * larger input region and works through scratch planes.
 */
#include "compositor/filters/KernelsFiltrosComposicion.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "compositor/KernelsComposicion.h"
#include "platform/image/Vector.h"

namespace travia::KernelsFiltrosComposicion {

using plataforma::KernelColor;
using plataforma::KernelGeneral;
using plataforma::Rect;
using plataforma::RegionPx;
using plataforma::Tesela;

namespace {

using Argumentos = std::span<const float>;
using Entradas = std::span<const float* const>;

constexpr float kLumaR = 0.2126f, kLumaG = 0.7152f, kLumaB = 0.0722f;

// Straight colour of a premultiplied pixel; a transparent pixel keeps its
// (zero) colour.
inline void despremultiplicar(const float* p, float c[4]) {
  const float a = p[3];
  // A factor of 1 at zero alpha avoids the division by zero.
  const float k = a > 0 ? 1.0f / a : 1.0f;
  c[0] = p[0] * k;
  c[1] = p[1] * k;
  c[2] = p[2] * k;
  c[3] = a;
}

inline void premultiplicar(const float c[4], float* d) {
  d[0] = c[0] * c[3];
  d[1] = c[1] * c[3];
  d[2] = c[2] * c[3];
  d[3] = c[3];
}

inline float acotar(float v) { return std::clamp(v, 0.0f, 1.0f); }

// rgb' = max(rgb, 0)^z × x + y; the power is skipped at exponent 1, which is
// every key whose gamma was left alone.
inline void ajusteColor(float c[4], float x, float y, float z) {
  for (int q = 0; q < 3; ++q) {
    // A negative base with a fractional exponent would give NaN. The result is not limited here,
    // so callers clamp after this step.
    const float v = std::max(c[q], 0.0f);
    c[q] = (z == 1.0f ? v : std::pow(v, z)) * x + y;
  }
}

// Smooth step from 0 at e0 to 1 at e1: a quarter of the way gives 0.0625 × 2.5 ≈ 0.156, half-way
// gives 0.5. The edges must differ, or the division is by zero.
inline float suave(float e0, float e1, float x) {
  const float t = acotar((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// Chroma distance of the pixel at k plus the one `desfase` further on (or of
// k alone at desfase 0) over its alpha, for k in [0, n).
void distancias(const float* pu, const float* pv, const float* pa, std::size_t desfase, float* d, std::size_t n,
                float negro) {
  using plataforma::simd::v4f;
  auto una = [&](std::size_t k) {
    const float u = desfase ? pu[k] + pu[k + desfase] : pu[k], v = desfase ? pv[k] + pv[k + desfase] : pv[k],
                al = desfase ? pa[k] + pa[k + desfase] : pa[k];
    return al > 0 ? std::sqrt(u * u + v * v) / al : negro;
  };
  std::size_t k = 0;
  // Full groups of four go through the vector path and the rest through una: with n = 10, k = 0
  // and 4 are vector steps and 8 and 9 are single. Both paths must keep the same formula, or
  // results would change with the region's width.
  for (; k + 4 <= n; k += 4) {
    v4f u = plataforma::simd::cargar(pu + k), v = plataforma::simd::cargar(pv + k), al = plataforma::simd::cargar(pa + k);
    if (desfase) {
      u += plataforma::simd::cargar(pu + k + desfase);
      v += plataforma::simd::cargar(pv + k + desfase);
      al += plataforma::simd::cargar(pa + k + desfase);
    }
    const v4f q = plataforma::simd::raiz(u * u + v * v) / al;
    // The division runs in all four lanes, even those with zero alpha; the selection then replaces
    // those lanes with negro.
    plataforma::simd::guardar(d + k, al > 0.0f ? q : plataforma::simd::difundir(negro));
  }
  for (; k < n; ++k) d[k] = una(k);
}

void registrar() {
  // The static initialiser runs once, and threads arriving meanwhile wait for it, so no kernel is
  // registered twice and none is looked up half-way through.
  static const bool hecho = [] {
    auto& registro = plataforma::RegistroKernels::global();

    // The four neighbours lie half-way between two pixels (offsets (−1, −½),
    // (1, ½), (−½, 1) and (½, −1)), so each bilinear sample is the mean of two
    // pixels. Chroma is affine in the straight colour, so the chroma of such a
    // mean, un-premultiplied, is the alpha-weighted mean of the two pixels'
    // chromas: each pixel of the region is turned once into its alpha and
    // its alpha-weighted chroma offsets from the key, and every distance is
    // then two sums, a square root and a division.
    registro.registrar(KernelGeneral{
        "claveCromaZEV", {}, [](int, const Rect& salida, Argumentos) { return salida.agrandado(2, 2); },
        [](std::span<const Tesela> e, std::span<const RegionPx> roi, const RegionPx& r, const Tesela& t,
           Argumentos a) {
          const float kr = a[0], kb = a[1], sim = a[2], suav = a[3], derrame = a[4], opacidad = a[5];
          const float ax = a[6], ay = a[7], az = a[8];
          const Tesela& s = e[0];
          const RegionPx& ri = roi[0];
          const auto ancho = static_cast<std::size_t>(ri.ancho);
          const std::size_t total = ancho * static_cast<std::size_t>(ri.alto);
          // Scratch kept per thread, so a warm render allocates nothing.
          thread_local std::vector<float> planos;
          // Six planes of one float per pixel: three for the weighted chroma and alpha, three for
          // distances. The buffer only grows, so it may hold values of an earlier region; what is
          // read below must have been written in this call.
          if (planos.size() < 6 * total) planos.resize(6 * total);
          float* const pu = planos.data();
          float* const pv = pu + total;
          float* const pa = pv + total;
          const float cr0 = 0.501961f - kr, cb0 = 0.501961f - kb;
          for (int j = 0; j < ri.alto; ++j) {
            const float* f = s.fila(j);
            const std::size_t o = static_cast<std::size_t>(j) * ancho;
            for (std::size_t i = 0; i < ancho; ++i) {
              const float r0 = f[4 * i], g0 = f[4 * i + 1], b0 = f[4 * i + 2], al = f[4 * i + 3];
              // The constant part is multiplied by alpha because the colour is premultiplied.
              // Dividing the sum by alpha later gives the straight chroma minus the key's.
              pu[o + i] = 0.439216f * r0 - 0.398942f * g0 - 0.040274f * b0 + al * cr0;
              pv[o + i] = -0.100644f * r0 - 0.338572f * g0 + 0.439216f * b0 + al * cb0;
              pa[o + i] = al;
            }
          }
          // Where no alpha is left the colour counts as black.
          const float negro = std::sqrt(cr0 * cr0 + cb0 * cb0);
          // Every neighbour pair is a pixel with the one to its right or the
          // one above, and each pair serves two outputs: the distances of the
          // pixels alone, of horizontal pairs and of vertical pairs are
          // worked out once, four at a time, into planes.
          float* const solo = pa + total;
          float* const horiz = solo + total;
          float* const vert = horiz + total;
          distancias(pu, pv, pa, 0, solo, total, negro);
          // The count drops by the offset so that the partner pixel stays inside the plane. Pairs
          // that join a row's end to the next row's start are computed too, but the 2-pixel margin
          // keeps outputs from using them.
          distancias(pu, pv, pa, 1, horiz, total - 1, negro);
          distancias(pu, pv, pa, ancho, vert, total - ancho, negro);
          for (int j = 0; j < r.alto; ++j) {
            // Converts output coordinates to an index in the input region. With a margin of 2 on
            // each side, the first output pixel is at row 2, column 2.
            const std::size_t medio = static_cast<std::size_t>(r.y + j - ri.y) * ancho + static_cast<std::size_t>(r.x - ri.x);
            const std::size_t abajo = medio - ancho, arriba = medio + ancho;
            const float* fila = s.fila(r.y + j - ri.y) + 4 * (r.x - ri.x);
            float* d = t.fila(j);
            for (int i = 0; i < r.ancho; ++i, fila += 4, d += 4) {
              const std::size_t m0 = medio + static_cast<std::size_t>(i), b0 = abajo + static_cast<std::size_t>(i),
                                a0 = arriba + static_cast<std::size_t>(i);
              // In order: left column with the row below, right column with the row above, upper
              // row with the left, lower row with the right.
              const float vecinos = vert[b0 - 1] + vert[m0 + 1] + horiz[a0 - 1] + horiz[b0];
              // Four neighbours of weight 2 and the pixel itself make 9. If all distances are 0.3
              // and sim is 0.2, base is 0.1; with suav 0.4, m is 0.25 and alpha is scaled by 0.25
              // × 0.5 = 0.125.
              const float base = (2 * vecinos + solo[m0]) / 9 - sim;
              const float m = acotar(base / suav), fd = acotar(base / derrame);
              float c[4];
              despremultiplicar(fila, c);
              c[3] *= opacidad * m * std::sqrt(m);
              const float factorDerrame = fd * std::sqrt(fd);
              const float gris = kLumaR * c[0] + kLumaG * c[1] + kLumaB * c[2];
              // Near the key the factor is 0 and the pixel turns grey of equal luma; from derrame
              // beyond the threshold its colour is kept in full.
              for (int q = 0; q < 3; ++q) c[q] = gris + (c[q] - gris) * factorDerrame;
              ajusteColor(c, ax, ay, az);
              for (float& v : c) v = acotar(v);
              premultiplicar(c, d);
            }
          }
        }});

    registro.registrar(KernelColor{"claveColorZEV", [](Entradas e, float* s, int n, Argumentos a) {
                              const float sim = a[3], suav = a[4], opacidad = a[5];
                              for (int i = 0; i < n; ++i) {
                                float c[4];
                                despremultiplicar(e[0] + 4 * i, c);
                                const float base =
                                    std::sqrt((a[0] - c[0]) * (a[0] - c[0]) + (a[1] - c[1]) * (a[1] - c[1]) +
                                              (a[2] - c[2]) * (a[2] - c[2])) - sim;
                                // Linear ramp: at distance 0.5 with sim 0.4 and suav 0.2, half the
                                // alpha is left. Distances within sim become fully transparent.
                                c[3] *= opacidad * acotar(std::max(base, 0.0f) / suav);
                                ajusteColor(c, a[6], a[7], a[8]);
                                for (float& v : c) v = acotar(v);
                                premultiplicar(c, s + 4 * i);
                              }
                            }});

    registro.registrar(KernelColor{"claveLumaZEV", [](Entradas e, float* s, int n, Argumentos p) {
                              for (int i = 0; i < n; ++i) {
                                float c[4];
                                despremultiplicar(e[0] + 4 * i, c);
                                const float l = kLumaR * c[0] + kLumaG * c[1] + kLumaB * c[2];
                                // Without smoothing the limit is a hard step, which also keeps
                                // suave from dividing by zero. With minimum 0.2 and smoothing 0.1,
                                // luma 0.2 gives 0 and 0.3 gives 1.
                                const float abajo = p[1] > 0 ? suave(p[0], p[0] + p[1], l) : (l >= p[0] ? 1.0f : 0.0f);
                                // The small margin lets a luma equal to the maximum pass despite
                                // rounding, such as white against a maximum of 1.
                                const float arriba =
                                    p[3] > 0 ? 1 - suave(p[2] - p[3], p[2], l) : (l < p[2] + 0.00001f ? 1.0f : 0.0f);
                                c[3] *= abajo * arriba;
                                premultiplicar(c, s + 4 * i);
                              }
                            }});

    registro.registrar(KernelColor{"correccionColorZEV", [](Entradas e, float* s, int n, Argumentos v) {
                              const float* p = v.data();
                              // Six groups of four floats end to end. In the first, p[0] is the
                              // exponent, p[1] the contrast, p[2] the added brightness and p[3]
                              // the saturation.
                              const float *h0 = p + 4, *h1 = p + 8, *h2 = p + 12, *mul = p + 16, *suma = p + 20;
                              for (int i = 0; i < n; ++i) {
                                float c[4];
                                despremultiplicar(e[0] + 4 * i, c);
                                float rgb[3];
                                for (int q = 0; q < 3; ++q) {
                                  const float b = std::max(c[q], 0.0f);
                                  rgb[q] = (p[0] == 1.0f ? b : std::pow(b, p[0]));
                                  // Contrast pivots on 0.5: a factor of 2 takes 0.75 to 1 and
                                  // leaves 0.5 in place.
                                  rgb[q] = (rgb[q] - 0.5f) * p[1] + 0.5f + p[2];
                                }
                                const float lum = 0.3086f * rgb[0] + 0.6094f * rgb[1] + 0.0820f * rgb[2];
                                // Saturation 0 gives grey and 1 changes nothing. Values may leave
                                // 0…1 here and are limited only after the matrix, factor and
                                // offset.
                                for (float& x : rgb) x = lum + (x - lum) * p[3];
                                const float girado[3] = {h0[0] * rgb[0] + h0[1] * rgb[1] + h0[2] * rgb[2],
                                                         h1[0] * rgb[0] + h1[1] * rgb[1] + h1[2] * rgb[2],
                                                         h2[0] * rgb[0] + h2[1] * rgb[1] + h2[2] * rgb[2]};
                                for (int q = 0; q < 3; ++q) c[q] = acotar(girado[q] * mul[q] + suma[q]);
                                // Alpha takes the factor but no offset; suma[3] is not read.
                                c[3] = acotar(c[3] * mul[3]);
                                premultiplicar(c, s + 4 * i);
                              }
                            }});

    registro.registrar(KernelColor{"mascaraZEV", [](Entradas e, float* s, int n, Argumentos a) {
                              const float modo = a[4];
                              for (int i = 0; i < n; ++i) {
                                const float* m = e[1] + 4 * i;
                                float c[4], t[4];
                                despremultiplicar(e[0] + 4 * i, c);
                                despremultiplicar(m, t);
                                for (int q = 0; q < 4; ++q) c[q] *= a[static_cast<std::size_t>(q)];
                                // The mode arrives as a float, so the tests sit half-way between
                                // whole numbers.
                                if (modo < 0.5f) {
                                  // Uses the premultiplied mask colour, so a transparent part of
                                  // the mask hides the picture; the colour modes below take the
                                  // straight colour t.
                                  c[3] *= (m[0] + m[1] + m[2]) / 3;
                                } else if (modo < 1.5f) {
                                  c[3] *= m[3];
                                } else if (modo < 2.5f) {
                                  for (int q = 0; q < 3; ++q) c[q] *= t[q];
                                } else if (modo < 3.5f) {
                                  for (int q = 0; q < 3; ++q) c[q] += t[q];
                                } else {
                                  for (int q = 0; q < 3; ++q) c[q] -= t[q];
                                }
                                for (float& v : c) v = acotar(v);
                                premultiplicar(c, s + 4 * i);
                              }
                            }});

    registro.registrar(KernelColor{"mezclaCantidadZEV", [](Entradas e, float* s, int n, Argumentos a) {
                              const float cantidad = a[0];
                              const bool alfaOriginal = a[1] > 0.5f;
                              for (int i = 0; i < n; ++i) {
                                const float* pa = e[0] + 4 * i;
                                const float* pb = e[1] + 4 * i;
                                float r4[4];
                                // Mixes premultiplied values, so a transparent pixel adds no
                                // colour of its own. Amount 0 gives the input and 1 the graded
                                // picture.
                                for (int q = 0; q < 4; ++q) r4[q] = pa[q] + (pb[q] - pa[q]) * cantidad;
                                if (alfaOriginal) {
                                  float c[4];
                                  // The colour is divided by the mixed alpha before the original
                                  // one is applied: 0.25 at mixed alpha 0.5 is straight 0.5, which
                                  // stays 0.5 under an original alpha of 1.
                                  despremultiplicar(r4, c);
                                  c[3] = pa[3];
                                  premultiplicar(c, r4);
                                }
                                for (int q = 0; q < 4; ++q) s[4 * i + q] = r4[q];
                              }
                            }});
    return true;
  }();
  (void)hecho;
}

// Registration must come before the lookup by name, whichever accessor is called first.
std::shared_ptr<const KernelColor> colorRegistrado(std::string_view nombre) {
  registrar();
  return KernelsComposicion::color(nombre);
}

}  // namespace

// The reference points to a function static, so it stays valid between calls and the lookup is not
// repeated.
const std::shared_ptr<const KernelGeneral>& claveCroma() {
  static const std::shared_ptr<const KernelGeneral> k = [] {
    registrar();
    return KernelsComposicion::general("claveCromaZEV");
  }();
  return k;
}

const std::shared_ptr<const KernelColor>& claveColor() {
  static const auto k = colorRegistrado("claveColorZEV");
  return k;
}

const std::shared_ptr<const KernelColor>& claveLuma() {
  static const auto k = colorRegistrado("claveLumaZEV");
  return k;
}

const std::shared_ptr<const KernelColor>& correccionColor() {
  static const auto k = colorRegistrado("correccionColorZEV");
  return k;
}

const std::shared_ptr<const KernelColor>& mascara() {
  static const auto k = colorRegistrado("mascaraZEV");
  return k;
}

const std::shared_ptr<const KernelColor>& mezclaCantidad() {
  static const auto k = colorRegistrado("mezclaCantidadZEV");
  return k;
}

}  // namespace travia::KernelsFiltrosComposicion

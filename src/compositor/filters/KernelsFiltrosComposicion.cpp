#include "compositor/filters/KernelsFiltrosComposicion.h"

#include <algorithm>
#include <cmath>

#include "compositor/KernelsComposicion.h"

namespace travia::KernelsFiltrosComposicion {

using plataforma::KernelColor;
using plataforma::KernelGeneral;
using plataforma::Muestreadores;
using plataforma::Pixel;
using plataforma::Rect;

namespace {

using Argumentos = std::span<const float>;
using Entradas = std::span<const float* const>;

constexpr float kLumaR = 0.2126f, kLumaG = 0.7152f, kLumaB = 0.0722f;

// Straight colour of a premultiplied pixel; a transparent pixel keeps its
// (zero) colour.
inline void despremultiplicar(const float* p, float c[4]) {
  const float a = p[3];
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
    const float v = std::max(c[q], 0.0f);
    c[q] = (z == 1.0f ? v : std::pow(v, z)) * x + y;
  }
}

inline float suave(float e0, float e1, float x) {
  const float t = acotar((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

void registrar() {
  static const bool hecho = [] {
    auto& r = plataforma::RegistroKernels::global();

    r.registrar(KernelGeneral{
        "claveCromaZEV",
        [](const Muestreadores& m, double x, double y, Argumentos a) -> Pixel {
          const float kr = a[0], kb = a[1], sim = a[2], suav = a[3], derrame = a[4], opacidad = a[5];
          // Chroma distance of a straight colour from the key.
          auto distancia = [&](const float* q) {
            const float cb = -0.100644f * q[0] - 0.338572f * q[1] + 0.439216f * q[2] + 0.501961f;
            const float cr = 0.439216f * q[0] - 0.398942f * q[1] - 0.040274f * q[2] + 0.501961f;
            return std::hypot(kr - cr, kb - cb);
          };
          auto vecino = [&](double dx, double dy) {
            const Pixel p = m.muestra(0, x + dx, y + dy);
            float c[4];
            despremultiplicar(p.data(), c);
            return distancia(c);
          };
          const Pixel centro = m.muestra(0, x, y);
          float c[4];
          despremultiplicar(centro.data(), c);
          const float vecinos = vecino(-1, -0.5) + vecino(1, 0.5) + vecino(-0.5, 1) + vecino(0.5, -1);
          const float dist = (2 * vecinos + distancia(c)) / 9;
          const float base = dist - sim;
          const float mascara = std::pow(acotar(base / suav), 1.5f);
          const float factorDerrame = std::pow(acotar(base / derrame), 1.5f);
          c[3] *= opacidad * mascara;
          const float gris = kLumaR * c[0] + kLumaG * c[1] + kLumaB * c[2];
          for (int q = 0; q < 3; ++q) c[q] = gris + (c[q] - gris) * factorDerrame;
          ajusteColor(c, a[6], a[7], a[8]);
          for (float& v : c) v = acotar(v);
          Pixel salida;
          premultiplicar(c, salida.data());
          return salida;
        },
        [](int, const Rect& salida, Argumentos) { return salida.agrandado(2, 2); }});

    r.registrar(KernelColor{"claveColorZEV", [](Entradas e, float* s, int n, Argumentos a) {
                              const float sim = a[3], suav = a[4], opacidad = a[5];
                              for (int i = 0; i < n; ++i) {
                                float c[4];
                                despremultiplicar(e[0] + 4 * i, c);
                                const float base =
                                    std::sqrt((a[0] - c[0]) * (a[0] - c[0]) + (a[1] - c[1]) * (a[1] - c[1]) +
                                              (a[2] - c[2]) * (a[2] - c[2])) - sim;
                                c[3] *= opacidad * acotar(std::max(base, 0.0f) / suav);
                                ajusteColor(c, a[6], a[7], a[8]);
                                for (float& v : c) v = acotar(v);
                                premultiplicar(c, s + 4 * i);
                              }
                            }});

    r.registrar(KernelColor{"claveLumaZEV", [](Entradas e, float* s, int n, Argumentos p) {
                              for (int i = 0; i < n; ++i) {
                                float c[4];
                                despremultiplicar(e[0] + 4 * i, c);
                                const float l = kLumaR * c[0] + kLumaG * c[1] + kLumaB * c[2];
                                const float abajo = p[1] > 0 ? suave(p[0], p[0] + p[1], l) : (l >= p[0] ? 1.0f : 0.0f);
                                const float arriba =
                                    p[3] > 0 ? 1 - suave(p[2] - p[3], p[2], l) : (l < p[2] + 0.00001f ? 1.0f : 0.0f);
                                c[3] *= abajo * arriba;
                                premultiplicar(c, s + 4 * i);
                              }
                            }});

    r.registrar(KernelColor{"correccionColorZEV", [](Entradas e, float* s, int n, Argumentos v) {
                              const float* p = v.data();
                              const float *h0 = p + 4, *h1 = p + 8, *h2 = p + 12, *mul = p + 16, *suma = p + 20;
                              for (int i = 0; i < n; ++i) {
                                float c[4];
                                despremultiplicar(e[0] + 4 * i, c);
                                float rgb[3];
                                for (int q = 0; q < 3; ++q) {
                                  const float b = std::max(c[q], 0.0f);
                                  rgb[q] = (p[0] == 1.0f ? b : std::pow(b, p[0]));
                                  rgb[q] = (rgb[q] - 0.5f) * p[1] + 0.5f + p[2];
                                }
                                const float lum = 0.3086f * rgb[0] + 0.6094f * rgb[1] + 0.0820f * rgb[2];
                                for (float& x : rgb) x = lum + (x - lum) * p[3];
                                const float girado[3] = {h0[0] * rgb[0] + h0[1] * rgb[1] + h0[2] * rgb[2],
                                                         h1[0] * rgb[0] + h1[1] * rgb[1] + h1[2] * rgb[2],
                                                         h2[0] * rgb[0] + h2[1] * rgb[1] + h2[2] * rgb[2]};
                                for (int q = 0; q < 3; ++q) c[q] = acotar(girado[q] * mul[q] + suma[q]);
                                c[3] = acotar(c[3] * mul[3]);
                                premultiplicar(c, s + 4 * i);
                              }
                            }});

    r.registrar(KernelColor{"mascaraZEV", [](Entradas e, float* s, int n, Argumentos a) {
                              const float modo = a[4];
                              for (int i = 0; i < n; ++i) {
                                const float* m = e[1] + 4 * i;
                                float c[4], t[4];
                                despremultiplicar(e[0] + 4 * i, c);
                                despremultiplicar(m, t);
                                for (int q = 0; q < 4; ++q) c[q] *= a[static_cast<std::size_t>(q)];
                                if (modo < 0.5f) {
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

    r.registrar(KernelColor{"mezclaCantidadZEV", [](Entradas e, float* s, int n, Argumentos a) {
                              const float cantidad = a[0];
                              const bool alfaOriginal = a[1] > 0.5f;
                              for (int i = 0; i < n; ++i) {
                                const float* pa = e[0] + 4 * i;
                                const float* pb = e[1] + 4 * i;
                                float r4[4];
                                for (int q = 0; q < 4; ++q) r4[q] = pa[q] + (pb[q] - pa[q]) * cantidad;
                                if (alfaOriginal) {
                                  float c[4];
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

std::shared_ptr<const KernelColor> colorRegistrado(std::string_view nombre) {
  registrar();
  return KernelsComposicion::color(nombre);
}

}  // namespace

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

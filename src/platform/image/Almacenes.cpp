#include "platform/image/Almacenes.h"

#include <algorithm>
#include <cmath>

namespace travia::plataforma::almacen {

namespace {

constexpr float kKr = 0.2126f, kKg = 0.7152f, kKb = 0.0722f;
constexpr float kCb = 224.0f / 1.8556f, kCr = 224.0f / 1.5748f;

inline std::uint8_t redondear(float v) {
  // v + 0.5 truncated is round-half-up for the non-negative range kept here.
  return static_cast<std::uint8_t>(static_cast<int>(std::clamp(v, 0.0f, 255.0f) + 0.5f));
}

inline float c01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

void filaBGRA(const float* __restrict rgba, std::uint8_t* __restrict bgra, int n) {
  for (int i = 0; i < n; ++i) {
    const float* p = rgba + 4 * i;
    std::uint8_t* d = bgra + 4 * i;
    d[0] = static_cast<std::uint8_t>(static_cast<int>(c01(p[2]) * 255.0f + 0.5f));
    d[1] = static_cast<std::uint8_t>(static_cast<int>(c01(p[1]) * 255.0f + 0.5f));
    d[2] = static_cast<std::uint8_t>(static_cast<int>(c01(p[0]) * 255.0f + 0.5f));
    d[3] = static_cast<std::uint8_t>(static_cast<int>(c01(p[3]) * 255.0f + 0.5f));
  }
}

void filasNV12(const float* __restrict rgba0, const float* __restrict rgba1, std::uint8_t* __restrict y0,
               std::uint8_t* __restrict y1, std::uint8_t* __restrict cbcr, int n) {
  auto luma = [](const float* p) { return kKr * c01(p[0]) + kKg * c01(p[1]) + kKb * c01(p[2]); };
  for (int i = 0; i < n; ++i) y0[i] = redondear(16.0f + 219.0f * luma(rgba0 + 4 * i));
  if (rgba1 != nullptr)
    for (int i = 0; i < n; ++i) y1[i] = redondear(16.0f + 219.0f * luma(rgba1 + 4 * i));
  for (int i = 0; i < n; i += 2) {
    float r = 0, g = 0, b = 0;
    int cuenta = 0;
    for (const float* fila : {rgba0, rgba1}) {
      if (fila == nullptr) continue;
      for (int k = i; k < std::min(i + 2, n); ++k) {
        r += c01(fila[4 * k]);
        g += c01(fila[4 * k + 1]);
        b += c01(fila[4 * k + 2]);
        ++cuenta;
      }
    }
    const float inv = 1.0f / static_cast<float>(cuenta);
    r *= inv;
    g *= inv;
    b *= inv;
    const float yp = kKr * r + kKg * g + kKb * b;
    cbcr[i] = redondear(128.0f + kCb * (b - yp));
    cbcr[i + 1] = redondear(128.0f + kCr * (r - yp));
  }
}

namespace {
// 16-bit fixed point coefficients for byte input: Y = 16 + (219/255)·(Kr R + Kg G + Kb B).
constexpr int kEsc = 1 << 16;
constexpr int cY(float k) { return static_cast<int>(k * 219.0f / 255.0f * kEsc + 0.5f); }
constexpr int kYR = cY(kKr), kYG = cY(kKg), kYB = cY(kKb);
// Chroma from the sum of four pixels (so an extra /4):
// Cb = 128 + (224/255)/1.8556 · (B − Y′), with Y′ = Kr R + Kg G + Kb B.
constexpr float kFb = 224.0f / 255.0f / 1.8556f, kFr = 224.0f / 255.0f / 1.5748f;
constexpr int cC(float v) { return static_cast<int>(v * kEsc / 4.0f + (v >= 0 ? 0.5f : -0.5f)); }
constexpr int kCbR = cC(-kFb * kKr), kCbG = cC(-kFb * kKg), kCbB = cC(kFb * (1.0f - kKb));
constexpr int kCrR = cC(kFr * (1.0f - kKr)), kCrG = cC(-kFr * kKg), kCrB = cC(-kFr * kKb);
constexpr int kRedondeo = kEsc / 2;

inline std::uint8_t sat(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }
}  // namespace

void filasBGRAaNV12(const std::uint8_t* __restrict bgra0, const std::uint8_t* __restrict bgra1,
                    std::uint8_t* __restrict y0, std::uint8_t* __restrict y1, std::uint8_t* __restrict cbcr, int n) {
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* p = bgra0 + 4 * i;
    y0[i] = static_cast<std::uint8_t>((kYR * p[2] + kYG * p[1] + kYB * p[0] + (16 << 16) + kRedondeo) >> 16);
  }
  const std::uint8_t* segunda = bgra1 != nullptr ? bgra1 : bgra0;
  if (bgra1 != nullptr) {
    for (int i = 0; i < n; ++i) {
      const std::uint8_t* p = bgra1 + 4 * i;
      y1[i] = static_cast<std::uint8_t>((kYR * p[2] + kYG * p[1] + kYB * p[0] + (16 << 16) + kRedondeo) >> 16);
    }
  }
  const int pares = n / 2;
  for (int k = 0; k < pares; ++k) {
    const std::uint8_t* a = bgra0 + 8 * k;
    const std::uint8_t* b = segunda + 8 * k;
    const int sb = a[0] + a[4] + b[0] + b[4];
    const int sg = a[1] + a[5] + b[1] + b[5];
    const int sr = a[2] + a[6] + b[2] + b[6];
    cbcr[2 * k] = sat((kCbR * sr + kCbG * sg + kCbB * sb + (128 << 16) + kRedondeo) >> 16);
    cbcr[2 * k + 1] = sat((kCrR * sr + kCrG * sg + kCrB * sb + (128 << 16) + kRedondeo) >> 16);
  }
  if (n % 2 != 0) {
    // A last odd column: its two pixels count twice to make four.
    const std::uint8_t* a = bgra0 + 4 * (n - 1);
    const std::uint8_t* b = segunda + 4 * (n - 1);
    const int sb = 2 * (a[0] + b[0]), sg = 2 * (a[1] + b[1]), sr = 2 * (a[2] + b[2]);
    cbcr[n - 1] = sat((kCbR * sr + kCbG * sg + kCbB * sb + (128 << 16) + kRedondeo) >> 16);
    cbcr[n] = sat((kCrR * sr + kCrG * sg + kCrB * sb + (128 << 16) + kRedondeo) >> 16);
  }
}

}  // namespace travia::plataforma::almacen

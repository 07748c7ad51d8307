// Separable resampling (Lanczos, bicubic, area) with a fixed number of taps
// per output column and row.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <optional>

#include "platform/image/Nodos.h"
#include "platform/image/RemuestreoEntero.h"
#include "platform/image/Vector.h"

namespace travia::plataforma::nodos {

namespace {

float lanczos3(float x) {
  x = std::abs(x);
  if (x < 1e-6f) return 1.0f;
  if (x >= 3.0f) return 0.0f;
  const float px = std::numbers::pi_v<float> * x;
  return 3.0f * std::sin(px) * std::sin(px / 3.0f) / (px * px);
}

// Cubic with B = 0, C = 0.75 (Mitchell–Netravali family).
float cubica(float x) {
  constexpr float B = 0.0f, C = 0.75f;
  x = std::abs(x);
  if (x < 1.0f)
    return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6.0f;
  if (x < 2.0f)
    return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x + (8 * B + 24 * C)) / 6.0f;
  return 0.0f;
}

// Separable resampling with a fixed number of taps per output column/row.
class Remuestreo final : public Nodo {
 public:
  Remuestreo(Ptr e, Nucleo n, double sx, double sy, double tx, double ty, bool replicar)
      : Nodo(Transformacion{sx, 0, 0, sy, tx, ty}.aplicar(e->extension())),
        e_(std::move(e)), nucleo_(n), sx_(sx), sy_(sy), tx_(tx), ty_(ty), replicar_(replicar),
        fuente_(cobertura(e_->extension())) {
    tapsX_ = taps(sx_);
    tapsY_ = taps(sy_);
  }

  void generar(const RegionPx& r, const Tesela& t, Arena& a) const override {
    Rebobinar rb(a);
    if (fuente_.vacia()) return limpiar(r, t);
    if (enteros()) return generarEnteros(r, t, a);
    int* ix = reinterpret_cast<int*>(a.pedir(r.ancho));
    float* wx = a.pedir(static_cast<std::size_t>(r.ancho) * tapsX_);
    int* iy = reinterpret_cast<int*>(a.pedir(r.alto));
    float* wy = a.pedir(static_cast<std::size_t>(r.alto) * tapsY_);
    pesos(r.x, r.ancho, sx_, tx_, tapsX_, ix, wx);
    pesos(r.y, r.alto, sy_, ty_, tapsY_, iy, wy);
    // Source region that every tap may read (clamped to the input when edges
    // are replicated; otherwise reads beyond it are transparent).
    RegionPx roi{ix[0], iy[0], ix[r.ancho - 1] + tapsX_ - ix[0], iy[r.alto - 1] + tapsY_ - iy[0]};
    if (replicar_) {
      const int x0 = std::clamp(roi.x, fuente_.x, fuente_.x + fuente_.ancho - 1);
      const int x1 = std::clamp(roi.x + roi.ancho - 1, fuente_.x, fuente_.x + fuente_.ancho - 1);
      const int y0 = std::clamp(roi.y, fuente_.y, fuente_.y + fuente_.alto - 1);
      const int y1 = std::clamp(roi.y + roi.alto - 1, fuente_.y, fuente_.y + fuente_.alto - 1);
      roi = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
    const Tesela s = materializar(*e_, roi, a);
    // Per tap: its column inside the source tile. Taps past the input read
    // transparent (weight 0) or the edge (index clamped), decided once here.
    auto* cx = reinterpret_cast<int*>(a.pedir(static_cast<std::size_t>(r.ancho) * tapsX_));
    for (int i = 0; i < r.ancho; ++i) {
      for (int k = 0; k < tapsX_; ++k) {
        const int x = ix[i] + k;
        const std::size_t q = static_cast<std::size_t>(i) * tapsX_ + k;
        if (!replicar_ && (x < roi.x || x >= roi.x + roi.ancho)) wx[q] = 0.0f;
        cx[q] = std::clamp(x, roi.x, roi.x + roi.ancho - 1) - roi.x;
      }
    }
    // Horizontal pass over every source row the vertical taps need.
    const std::size_t pasoH = 4 * static_cast<std::size_t>(r.ancho);
    Tesela h{a.pedir(pasoH * roi.alto), pasoH};
    for (int fy = 0; fy < roi.alto; ++fy) {
      const float* src = s.fila(fy);
      float* dst = h.fila(fy);
      for (int i = 0; i < r.ancho; ++i) {
        simd::v4f acc = simd::difundir(0.0f);
        const float* w = wx + static_cast<std::size_t>(i) * tapsX_;
        const int* c = cx + static_cast<std::size_t>(i) * tapsX_;
        for (int k = 0; k < tapsX_; ++k) acc += w[k] * simd::cargar(src + 4 * c[k]);
        simd::guardar(dst + 4 * i, acc);
      }
    }
    for (int j = 0; j < r.alto; ++j) {
      float* d = t.fila(j);
      std::memset(d, 0, sizeof(float) * 4 * r.ancho);
      const float* w = wy + static_cast<std::size_t>(j) * tapsY_;
      for (int k = 0; k < tapsY_; ++k) {
        const int y = iy[j] + k;
        if (!replicar_ && (y < roi.y || y >= roi.y + roi.alto)) continue;
        const float* src = h.fila(std::clamp(y, roi.y, roi.y + roi.alto - 1) - roi.y);
        const float wk = w[k];
        for (std::size_t q = 0; q < pasoH; ++q) d[q] += wk * src[q];
      }
      // Ringing of the Lanczos and cubic lobes must not leave the valid range.
      for (int i = 0; i < r.ancho; ++i) {
        float* p = d + 4 * i;
        p[3] = std::clamp(p[3], 0.0f, 1.0f);
        for (int c = 0; c < 3; ++c) p[c] = std::clamp(p[c], 0.0f, p[3]);
      }
    }
  }

 private:
  // The byte path, when the input is a BGRA buffer: the whole node takes it
  // or none of it, so every tile sums the same integers.
  bool enteros() const {
    std::call_once(enterosListos_, [this] {
      bytes_ = e_->bytesBGRA(fuente_);
      if (!bytes_) return;
      const RegionPx salida = cobertura(extension());
      pesosX_ = pesosEje(clave(salida.x, salida.ancho, sx_, tx_, tapsX_, fuente_.x, fuente_.ancho),
                         [&](int k, float* w) { return pesosUno(salida.x + k, sx_, tx_, tapsX_, w); });
      pesosY_ = pesosEje(clave(salida.y, salida.alto, sy_, ty_, tapsY_, fuente_.y, fuente_.alto),
                         [&](int k, float* w) { return pesosUno(salida.y + k, sy_, ty_, tapsY_, w); });
    });
    return bytes_ && pesosX_ && pesosY_;
  }

  ClavePesos clave(int primero, int n, double escala, double despl, int taps, int f0, int fn) const {
    return {static_cast<int>(nucleo_), primero, n, taps, f0, fn, escala, despl, replicar_};
  }

  // Vertical pass per output row over the source columns the tile reads,
  // then the horizontal one; the sums become floats only at the end.
  void generarEnteros(const RegionPx& r, const Tesela& t, Arena& a) const {
    const PesosEje& px = *pesosX_;
    const PesosEje& py = *pesosY_;
    const int c0 = px.inicio[static_cast<std::size_t>(r.x - px.primero)];
    const int c1 = px.inicio[static_cast<std::size_t>(r.x + r.ancho - 1 - px.primero)] + px.taps;
    const int columnas = std::min(c1, fuente_.x + fuente_.ancho) - c0;
    auto* fila = reinterpret_cast<std::int16_t*>(a.pedir(2 * static_cast<std::size_t>(columnas + 2)));
    auto* sumas = reinterpret_cast<std::int32_t*>(a.pedir(4 * static_cast<std::size_t>(r.ancho)));
    const auto** filas = reinterpret_cast<const std::uint8_t**>(a.pedir(2 * static_cast<std::size_t>(py.taps)));
    constexpr float kEscala = 1.0f / (255.0f * static_cast<float>(1 << 20));
    for (int j = 0; j < r.alto; ++j) {
      const auto k = static_cast<std::size_t>(r.y + j - py.primero);
      for (int q = 0; q < py.taps; ++q) {
        const int y = py.inicio[k] + q;
        filas[q] = bytes_->fila0 + static_cast<std::ptrdiff_t>(y - fuente_.y) * bytes_->paso +
                   4 * static_cast<std::ptrdiff_t>(c0 - fuente_.x);
      }
      filaVertical(filas, py.peso.data() + k * static_cast<std::size_t>(py.taps), py.taps, columnas, fila);
      filaHorizontal(fila, c0, px, r.x, r.ancho, sumas);
      // Held where the float path holds its ringing.
      sumasAFlotantes(sumas, t.fila(j), r.ancho, kEscala, 0.0f, true);
    }
  }

  // One output position's taps: the first source index and the normalised
  // weights, as the float path takes them.
  int pesosUno(int k, double escala, double despl, int ntaps, float* w) const {
    int primero;
    pesos(k, 1, escala, despl, ntaps, &primero, w);
    return primero;
  }

  double radio() const { return nucleo_ == Nucleo::lanczos3 ? 3.0 : nucleo_ == Nucleo::bicubico ? 2.0 : 0.5; }
  int taps(double escala) const {
    return static_cast<int>(std::ceil(2.0 * radio() / std::min(1.0, escala))) + 1;
  }
  float peso(double d) const {
    switch (nucleo_) {
      case Nucleo::lanczos3: return lanczos3(static_cast<float>(d));
      case Nucleo::bicubico: return cubica(static_cast<float>(d));
      case Nucleo::area: return 0.0f;
    }
    return 0.0f;
  }
  // Weights come from absolute coordinates only, so every tile computes the
  // same numbers for the same column.
  void pesos(int origen, int n, double escala, double despl, int ntaps, int* primero, float* w) const {
    const double f = std::min(1.0, escala);
    const double rad = radio() / f;
    for (int k = 0; k < n; ++k) {
      const double c = (origen + k + 0.5 - despl) / escala;  // centre in source pixels
      const int i0 = nucleo_ == Nucleo::area ? static_cast<int>(std::floor(c - rad))
                                             : static_cast<int>(std::floor(c - rad - 0.5)) + 1;
      primero[k] = i0;
      float* wk = w + static_cast<std::size_t>(k) * ntaps;
      double suma = 0;
      for (int q = 0; q < ntaps; ++q) {
        const int i = i0 + q;
        double v;
        if (nucleo_ == Nucleo::area) {
          // Overlap of source pixel [i, i+1) with the output pixel's footprint.
          const double a0 = (origen + k - despl) / escala, a1 = (origen + k + 1 - despl) / escala;
          v = std::max(0.0, std::min<double>(i + 1, std::max(a0, a1)) - std::max<double>(i, std::min(a0, a1)));
        } else {
          v = peso((i + 0.5 - c) * f);
        }
        wk[q] = static_cast<float>(v);
        suma += v;
      }
      if (suma != 0)
        for (int q = 0; q < ntaps; ++q) wk[q] = static_cast<float>(wk[q] / suma);
    }
  }

  Ptr e_;
  Nucleo nucleo_;
  double sx_, sy_, tx_, ty_;
  bool replicar_;
  RegionPx fuente_;
  int tapsX_, tapsY_;
  mutable std::once_flag enterosListos_;
  mutable std::optional<BytesBGRA> bytes_;
  mutable std::shared_ptr<const PesosEje> pesosX_, pesosY_;
};

}  // namespace

Ptr remuestreo(Ptr e, Nucleo n, double sx, double sy, double tx, double ty, bool replicar) {
  return std::make_shared<Remuestreo>(std::move(e), n, sx, sy, tx, ty, replicar);
}

}  // namespace travia::plataforma::nodos

// Neighbourhood and lookup filters.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/image/Nodos.h"

namespace travia::plataforma::nodos {

namespace {

class Convolucion final : public Nodo {
 public:
  Convolucion(Ptr e, const std::array<float, 9>& w, float sesgo)
      : Nodo(e->extension().agrandado(1, 1)), e_(std::move(e)), w_(w), sesgo_(sesgo) {}
  void generar(const RegionPx& r, const Tesela& t, Arena& a) const override {
    Rebobinar rb(a);
    const RegionPx roi{r.x - 1, r.y - 1, r.ancho + 2, r.alto + 2};
    const Tesela s = materializar(*e_, roi, a);
    for (int j = 0; j < r.alto; ++j) {
      float* d = t.fila(j);
      // Row j of the output sits on row j+1 of the source tile; the weights'
      // first row is the one above, which is the next row up (y grows up).
      const float* arriba = s.fila(j + 2);
      const float* medio = s.fila(j + 1);
      const float* abajo = s.fila(j);
      for (int i = 0; i < r.ancho; ++i) {
        for (int c = 0; c < 4; ++c) {
          const int q = 4 * i + c;
          d[q] = sesgo_ + w_[0] * arriba[q] + w_[1] * arriba[q + 4] + w_[2] * arriba[q + 8] + w_[3] * medio[q] +
                 w_[4] * medio[q + 4] + w_[5] * medio[q + 8] + w_[6] * abajo[q] + w_[7] * abajo[q + 4] +
                 w_[8] * abajo[q + 8];
        }
      }
    }
  }

 private:
  Ptr e_;
  std::array<float, 9> w_;
  float sesgo_;
};

// Successive box averages per axis. Values are summed as integers so a
// running sum gives the same bytes wherever a tile starts: the cost per pixel
// is constant whatever the radius, and the result does not depend on tiling.
class Cajas final : public Nodo {
 public:
  Cajas(Ptr e, std::vector<int> radios)
      : Nodo(e->extension().agrandado(suma(radios), suma(radios))), e_(std::move(e)), radios_(std::move(radios)),
        total_(suma(radios_)) {}

  static int suma(const std::vector<int>& v) {
    int s = 0;
    for (int x : v) s += x;
    return s;
  }

  void generar(const RegionPx& r, const Tesela& t, Arena& a) const override {
    Rebobinar rb(a);
    const RegionPx roi{r.x - total_, r.y - total_, r.ancho + 2 * total_, r.alto + 2 * total_};
    const Tesela s = materializar(*e_, roi, a);
    constexpr float kEscala = 65535.0f;
    const std::size_t n = static_cast<std::size_t>(roi.ancho) * roi.alto * 4;
    auto* q = reinterpret_cast<std::int32_t*>(a.pedir(n));
    auto* tmp = reinterpret_cast<std::int32_t*>(a.pedir(n));
    for (int j = 0; j < roi.alto; ++j) {
      const float* f = s.fila(j);
      std::int32_t* o = q + static_cast<std::size_t>(j) * roi.ancho * 4;
      for (int i = 0; i < 4 * roi.ancho; ++i) o[i] = static_cast<std::int32_t>(std::lrint(f[i] * kEscala));
    }
    const int w = roi.ancho, h = roi.alto;
    // Each pass shrinks the valid area by its radius; edges read zeros
    // (outside the region of interest nothing is needed).
    auto pasada = [&](std::int32_t* src, std::int32_t* dst, int radio, bool horizontal) {
      const int largo = horizontal ? w : h, lineas = horizontal ? h : w;
      const std::size_t pasoElem = horizontal ? 4 : static_cast<std::size_t>(w) * 4;
      const std::size_t pasoLinea = horizontal ? static_cast<std::size_t>(w) * 4 : 4;
      const std::int64_t div = 2 * radio + 1;
      for (int l = 0; l < lineas; ++l) {
        for (int c = 0; c < 4; ++c) {
          const std::int32_t* s0 = src + l * pasoLinea + c;
          std::int32_t* d0 = dst + l * pasoLinea + c;
          std::int64_t acc = 0;
          for (int k = 0; k <= std::min(radio, largo - 1); ++k) acc += s0[k * pasoElem];
          for (int k = 0; k < largo; ++k) {
            // Round half away from zero in integers, the same everywhere.
            d0[k * pasoElem] = static_cast<std::int32_t>(acc >= 0 ? (acc + div / 2) / div : -((-acc + div / 2) / div));
            const int entra = k + radio + 1, sale = k - radio;
            if (entra < largo) acc += s0[entra * pasoElem];
            if (sale >= 0) acc -= s0[sale * pasoElem];
          }
        }
      }
    };
    for (int radio : radios_) {
      pasada(q, tmp, radio, true);
      std::swap(q, tmp);
    }
    for (int radio : radios_) {
      pasada(q, tmp, radio, false);
      std::swap(q, tmp);
    }
    for (int j = 0; j < r.alto; ++j) {
      const std::int32_t* o = q + (static_cast<std::size_t>(j + total_) * w + total_) * 4;
      float* d = t.fila(j);
      for (int i = 0; i < 4 * r.ancho; ++i) d[i] = static_cast<float>(o[i]) / kEscala;
    }
  }

 private:
  Ptr e_;
  std::vector<int> radios_;
  int total_;
};

class Pixelado final : public Nodo {
 public:
  Pixelado(Ptr e, double escala, double cx, double cy)
      : Nodo(e->extension()), e_(std::move(e)), escala_(escala), cx_(cx), cy_(cy) {}
  int centro(int v, double c) const {
    const double celda = std::floor((v + 0.5 - c) / escala_);
    return static_cast<int>(std::floor(std::clamp(c + (celda + 0.5) * escala_, -1e9, 1e9)));
  }
  void generar(const RegionPx& r, const Tesela& t, Arena& a) const override {
    Rebobinar rb(a);
    const int x0 = centro(r.x, cx_), x1 = centro(r.x + r.ancho - 1, cx_);
    const int y0 = centro(r.y, cy_), y1 = centro(r.y + r.alto - 1, cy_);
    const RegionPx roi{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    const Tesela s = materializar(*e_, roi, a);
    for (int j = 0; j < r.alto; ++j) {
      const float* src = s.fila(centro(r.y + j, cy_) - roi.y);
      float* d = t.fila(j);
      for (int i = 0; i < r.ancho; ++i)
        std::memcpy(d + 4 * i, src + 4 * (centro(r.x + i, cx_) - roi.x), sizeof(float) * 4);
    }
  }

 private:
  Ptr e_;
  double escala_, cx_, cy_;
};

}  // namespace

Ptr cuboColor(Ptr e, int lado, std::shared_ptr<const std::vector<float>> datos) {
  auto k = std::make_shared<KernelColor>();
  k->nombre = "cuboColor";
  k->funcion = [lado, datos](std::span<const float* const> ent, float* sal, int n, std::span<const float>) {
    const float* cubo = datos->data();
    const float m = static_cast<float>(lado - 1);
    auto en = [&](int r, int g, int b) { return cubo + 4 * ((static_cast<std::size_t>(b) * lado + g) * lado + r); };
    for (int i = 0; i < n; ++i) {
      const float* p = ent[0] + 4 * i;
      const float alfa = p[3];
      float c[3];
      for (int q = 0; q < 3; ++q) c[q] = std::clamp(alfa > 0 ? p[q] / alfa : 0.0f, 0.0f, 1.0f) * m;
      int i0[3];
      float f[3];
      for (int q = 0; q < 3; ++q) {
        i0[q] = std::min(static_cast<int>(c[q]), lado - 2);
        f[q] = c[q] - static_cast<float>(i0[q]);
      }
      float out[4] = {0, 0, 0, 0};
      for (int esquina = 0; esquina < 8; ++esquina) {
        const int dr = esquina & 1, dg = (esquina >> 1) & 1, db = (esquina >> 2) & 1;
        const float w = (dr ? f[0] : 1 - f[0]) * (dg ? f[1] : 1 - f[1]) * (db ? f[2] : 1 - f[2]);
        const float* v = en(i0[0] + dr, i0[1] + dg, i0[2] + db);
        for (int q = 0; q < 4; ++q) out[q] += w * v[q];
      }
      // The table's alpha scales the pixel's own; the result is premultiplied again.
      const float a = std::clamp(out[3], 0.0f, 1.0f) * alfa;
      float* d = sal + 4 * i;
      for (int q = 0; q < 3; ++q) d[q] = out[q] * a;
      d[3] = a;
    }
  };
  const Rect ext = e->extension();
  return kernelColor(std::move(k), ext, {std::move(e)}, {});
}

Ptr convolucion(Ptr e, const std::array<float, 9>& w, float sesgo) {
  return std::make_shared<Convolucion>(std::move(e), w, sesgo);
}

Ptr cajas(Ptr e, std::vector<int> radios) { return std::make_shared<Cajas>(std::move(e), std::move(radios)); }

Ptr pixelado(Ptr e, double escala, double cx, double cy) {
  return std::make_shared<Pixelado>(std::move(e), escala, cx, cy);
}

}  // namespace travia::plataforma::nodos

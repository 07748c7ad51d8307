// Composition: source-over, blend modes, dissolve and kernels.

#include <algorithm>
#include <cstring>

#include "platform/image/Nodos.h"
#include "platform/image/PlanRapido.h"

namespace travia::plataforma::nodos {

namespace {

// View of the part `ri` of a tile that holds `r`. It shares the memory and keeps the row step, so
// writes through it land in the original tile; `ri` must lie inside `r`.
Tesela sub(const Tesela& t, const RegionPx& r, const RegionPx& ri) {
  return {t.datos + static_cast<std::size_t>(ri.y - r.y) * t.paso + 4 * static_cast<std::size_t>(ri.x - r.x), t.paso};
}

class Sobre final : public Nodo {
 public:
  // The base is initialised before the members, so both extents are read before the pointers are
  // moved from.
  Sobre(Ptr arriba, Ptr abajo)
      : Nodo(arriba->extension().union_(abajo->extension())), arriba_(std::move(arriba)), abajo_(std::move(abajo)) {}
  // Containment is tested as well as opacity: it also makes a direct call to generar valid, which
  // expects a region within the node's coverage.
  bool cubre(const Nodo& n, const RegionPx& r) const {
    return cobertura(n.extension()).contiene(r) && n.opacoEn(r);
  }
  void generar(const RegionPx& r, const Tesela& t, Arena& a) const override {
    // An opaque top layer hides everything below it on this tile.
    if (cubre(*arriba_, r)) return arriba_->generar(r, t, a);
    // The bottom goes first and writes every pixel, zeros included, so the blend that follows
    // never reads stale scratch.
    pintar(*abajo_, r, t, a);
    pintarSobre(*arriba_, r, t, a);
  }
  // Source-over is associative, so a stack composites layer by layer straight
  // onto the destination without an intermediate tile.
  void componerSobre(const RegionPx& r, const Tesela& t, Arena& a) const override {
    // Overwriting equals blending here: with source alpha 1 the destination's factor, 1 − 1, is
    // zero.
    if (cubre(*arriba_, r)) return arriba_->generar(r, t, a);
    if (cubre(*abajo_, r)) {
      abajo_->generar(r, t, a);
    } else {
      pintarSobre(*abajo_, r, t, a);
    }
    pintarSobre(*arriba_, r, t, a);
  }
  // One opaque layer is enough, as the alpha sa + da·(1 − sa) is 1 when either one is. Two layers
  // that cover the region only between them still answer false, which merely costs the shortcut.
  bool opacoEn(const RegionPx& r) const override { return cubre(*arriba_, r) || cubre(*abajo_, r); }
  bool planRapido(PlanRapido& plan, const ContextoPlan& c) const override {
    // A faded stack is not the stack of its faded layers.
    if (c.opacidad != 1.0f) return agregarFlotante(plan, *this, c);
    // Layers are appended bottom first, so this order is the drawing order. A false from the
    // bottom, meaning a full plan, skips the top.
    return abajo_->planRapido(plan, c) && arriba_->planRapido(plan, c);
  }
  std::optional<BytesBGRA> bytesBGRA(const RegionPx& r) const override {
    if (cubre(*arriba_, r)) return arriba_->bytesBGRA(r);
    // Nothing of the top layer on this tile leaves the bottom one as it is.
    if (r.interseccion(cobertura(arriba_->extension())).vacia()) return abajo_->bytesBGRA(r);
    return std::nullopt;
  }

 private:
  Ptr arriba_, abajo_;
};

// Blends a layer into a background and keeps the background's extent, so whatever part of the
// layer sticks out is dropped. The background is painted straight into the destination and only
// the overlap with the layer needs scratch.
class Mezcla final : public Nodo {
 public:
  Mezcla(ModoMezcla m, Ptr capa, Ptr fondo)
      : Nodo(fondo->extension()), modo_(m), capa_(std::move(capa)), fondo_(std::move(fondo)) {}
  void generar(const RegionPx& r, const Tesela& t, Arena& a) const override {
    pintar(*fondo_, r, t, a);
    // Outside the layer every formula gives the background back.
    const RegionPx rc = r.interseccion(cobertura(capa_->extension()));
    if (rc.vacia()) return;
    Rebobinar rb(a);
    const Tesela s = materializar(*capa_, rc, a);
    const Tesela d = sub(t, r, rc);
    for (int j = 0; j < rc.alto; ++j) fila(s.fila(j), d.fila(j), rc.ancho);
  }

 private:
  // Blends n premultiplied pixels of `s` into `d` in place. The last three modes add up the same
  // parts: the formula where both cover, the layer where the background is clear, S·(1 − da), and
  // the background where the layer is clear, D·(1 − sa). A clear layer pixel, all zeros, thus
  // leaves D as it was.
  void fila(const float* s, float* d, int n) const {
    for (int i = 0; i < n; ++i) {
      const float* S = s + 4 * i;
      float* D = d + 4 * i;
      const float sa = S[3], da = D[3];
      switch (modo_) {
        case ModoMezcla::suma:
          // Alpha is summed and capped like the colours: 0.7 and 0.6 give 1.
          for (int c = 0; c < 4; ++c) D[c] = std::min(S[c] + D[c], 1.0f);
          break;
        case ModoMezcla::pantalla:
          for (int c = 0; c < 4; ++c) D[c] = S[c] + D[c] - S[c] * D[c];
          break;
        case ModoMezcla::multiplicar:
          for (int c = 0; c < 3; ++c) D[c] = S[c] * D[c] + S[c] * (1 - da) + D[c] * (1 - sa);
          D[3] = sa + da - sa * da;
          break;
        case ModoMezcla::aclarar:
          // Multiplying each colour by the other's alpha puts both on the same coverage before
          // comparing. With S = 0.5, sa = 0.5, D = 0.8, da = 1 it is max(0.5, 0.4) + 0 + 0.4 =
          // 0.9; the darker mode gives 0.4 + 0.4 = 0.8.
          for (int c = 0; c < 3; ++c) D[c] = std::max(S[c] * da, D[c] * sa) + S[c] * (1 - da) + D[c] * (1 - sa);
          D[3] = sa + da - sa * da;
          break;
        case ModoMezcla::oscurecer:
          for (int c = 0; c < 3; ++c) D[c] = std::min(S[c] * da, D[c] * sa) + S[c] * (1 - da) + D[c] * (1 - sa);
          D[3] = sa + da - sa * da;
          break;
      }
    }
  }

  ModoMezcla modo_;
  Ptr capa_, fondo_;
};

class Opacidad final : public Nodo {
 public:
  Opacidad(Ptr e, float k) : Nodo(e->extension()), e_(std::move(e)), k_(k) {}
  void generar(const RegionPx& r, const Tesela& t, Arena& a) const override {
    pintar(*e_, r, t, a);
    for (int j = 0; j < r.alto; ++j) {
      float* d = t.fila(j);
      // All four channels are scaled, alpha too, which keeps the pixels premultiplied.
      for (int q = 0; q < 4 * r.ancho; ++q) d[q] *= k_;
    }
  }
  bool planRapido(PlanRapido& plan, const ContextoPlan& c) const override {
    ContextoPlan d = c;
    // Opacities multiply on the way down, so 0.5 inside 0.5 reaches the leaf as 0.25. The change
    // is made on a copy because the caller may reuse its context for sibling layers.
    d.opacidad *= k_;
    return e_->planRapido(plan, d);
  }

 private:
  Ptr e_;
  float k_;
};

// Linear cross-fade over the union of both extents. Where only one image reaches, the other counts
// as transparent zero, so that part simply fades in or out.
class Disolucion final : public Nodo {
 public:
  Disolucion(Ptr desde, Ptr hacia, float t)
      : Nodo(desde->extension().union_(hacia->extension())), desde_(std::move(desde)), hacia_(std::move(hacia)),
        t_(t) {}
  void generar(const RegionPx& r, const Tesela& t, Arena& a) const override {
    Rebobinar rb(a);
    pintar(*desde_, r, t, a);
    const Tesela s = materializar(*hacia_, r, a);
    const float k = 1.0f - t_;
    for (int j = 0; j < r.alto; ++j) {
      float* d = t.fila(j);
      const float* h = s.fila(j);
      for (int q = 0; q < 4 * r.ancho; ++q) d[q] = d[q] * k + h[q] * t_;
    }
  }

 private:
  Ptr desde_, hacia_;
  float t_;
};

// Size of the fixed per-input arrays; inputs past the eighth are neither painted nor passed to a
// kernel.
constexpr std::size_t kMaxEntradas = 8;

class PorPixel final : public Nodo {
 public:
  PorPixel(std::shared_ptr<const KernelColor> k, const Rect& ext, std::vector<Ptr> e, std::vector<float> args)
      : Nodo(ext), k_(std::move(k)), e_(std::move(e)), args_(std::move(args)) {}
  void generar(const RegionPx& r, const Tesela& t, Arena& a) const override {
    Rebobinar rb(a);
    // The first input is painted straight into the destination and the kernel
    // runs in place over it: one tile of memory for a chain of kernels.
    const std::size_t n = std::min(e_.size(), kMaxEntradas);
    Tesela tes[kMaxEntradas];
    // The comma expression paints input 0 into `t` and then yields `t` itself. Its row pointer
    // therefore equals the output row, and a kernel must read a pixel of input 0 before writing
    // that pixel.
    for (std::size_t i = 0; i < n; ++i) tes[i] = i == 0 ? (pintar(*e_[0], r, t, a), t) : materializar(*e_[i], r, a);
    // With no input nothing has written the destination yet, so it is cleared before the kernel
    // sees it.
    if (n == 0) limpiar(r, t);
    const float* punteros[kMaxEntradas];
    for (int j = 0; j < r.alto; ++j) {
      for (std::size_t i = 0; i < n; ++i) punteros[i] = tes[i].fila(j);
      k_->funcion(std::span<const float* const>(punteros, n), t.fila(j), r.ancho, args_);
    }
  }

 private:
  std::shared_ptr<const KernelColor> k_;
  std::vector<Ptr> e_;
  std::vector<float> args_;
};

// Runs a kernel that may read its inputs away from the output pixel. A kernel with `region` gets
// whole input tiles and fills the output in one call; otherwise `funcion` is called once per pixel
// and reads through Muestras. In both cases `regionInteres`, when set, says how much of each input
// to paint.
class General final : public Nodo {
 public:
  General(std::shared_ptr<const KernelGeneral> k, const Rect& ext, std::vector<Ptr> e, std::vector<float> args)
      : Nodo(ext), k_(std::move(k)), e_(std::move(e)), args_(std::move(args)) {}

  class Muestras final : public Muestreadores {
   public:
    Tesela t[kMaxEntradas];
    RegionPx r[kMaxEntradas];
    std::size_t n = 0;
    // Bilinear reading with pixel centres at half coordinates: x = 3.5 gives u = 3 and fraction 0,
    // pixel 3 exactly, while x = 4 gives u = 3.5, the mean of pixels 3 and 4. An input index out
    // of range gives zero.
    Pixel muestra(int entrada, double x, double y) const override {
      Pixel out{0, 0, 0, 0};
      if (entrada < 0 || static_cast<std::size_t>(entrada) >= n) return out;
      const RegionPx& roi = r[entrada];
      const Tesela& s = t[entrada];
      auto en = [&](int px, int py) -> const float* {
        static constexpr float cero[4] = {0, 0, 0, 0};
        // Neighbours outside the painted region read as transparent, so a sample near its edge
        // blends towards zero instead of reading past the tile.
        if (px < roi.x || py < roi.y || px >= roi.x + roi.ancho || py >= roi.y + roi.alto) return cero;
        return s.fila(py - roi.y) + 4 * (px - roi.x);
      };
      const double u = x - 0.5, v = y - 0.5;
      const double fu = std::floor(u), fv = std::floor(v);
      // The bound keeps the cast defined for huge coordinates and leaves room for the + 1 below.
      const int x0 = static_cast<int>(std::clamp(fu, -1e9, 1e9)), y0 = static_cast<int>(std::clamp(fv, -1e9, 1e9));
      const float fx = static_cast<float>(u - fu), fy = static_cast<float>(v - fv);
      const float *p00 = en(x0, y0), *p10 = en(x0 + 1, y0), *p01 = en(x0, y0 + 1), *p11 = en(x0 + 1, y0 + 1);
      for (int c = 0; c < 4; ++c) {
        const float a0 = p00[c] + (p10[c] - p00[c]) * fx;
        const float a1 = p01[c] + (p11[c] - p01[c]) * fx;
        out[c] = a0 + (a1 - a0) * fy;
      }
      return out;
    }
  };

  void generar(const RegionPx& r, const Tesela& t, Arena& a) const override {
    Rebobinar rb(a);
    const Rect salida(r.x, r.y, r.ancho, r.alto);
    if (k_->region) {
      // The whole region of interest is painted (zero beyond the input), so
      // the kernel may read any pixel of it.
      Tesela teselas[kMaxEntradas];
      RegionPx regiones[kMaxEntradas];
      const std::size_t n = std::min(e_.size(), kMaxEntradas);
      for (std::size_t i = 0; i < n; ++i) {
        const Rect roi = k_->regionInteres ? k_->regionInteres(static_cast<int>(i), salida, args_) : salida;
        regiones[i] = cobertura(roi);
        teselas[i] = materializar(*e_[i], regiones[i], a);
      }
      k_->region(std::span<const Tesela>(teselas, n), std::span<const RegionPx>(regiones, n), r, t, args_);
      return;
    }
    Muestras m;
    m.n = std::min(e_.size(), kMaxEntradas);
    for (std::size_t i = 0; i < m.n; ++i) {
      const Rect roi = k_->regionInteres ? k_->regionInteres(static_cast<int>(i), salida, args_) : salida;
      // Clipping to the input's extent saves scratch without changing samples, since muestra
      // already gives zero outside the region.
      RegionPx rp = cobertura(roi).interseccion(cobertura(e_[i]->extension()));
      // One pixel stands in for an empty region, so each input still has a real tile; pintar
      // zeroes it if the input does not reach there.
      if (rp.vacia()) rp = {r.x, r.y, 1, 1};
      m.r[i] = rp;
      m.t[i] = materializar(*e_[i], rp, a);
    }
    for (int j = 0; j < r.alto; ++j) {
      float* d = t.fila(j);
      for (int i = 0; i < r.ancho; ++i) {
        // The kernel gets the pixel's centre, so sampling an input at the same point returns that
        // pixel unblended.
        const Pixel p = k_->funcion(m, r.x + i + 0.5, r.y + j + 0.5, args_);
        std::memcpy(d + 4 * i, p.data(), sizeof(float) * 4);
      }
    }
  }

 private:
  std::shared_ptr<const KernelGeneral> k_;
  std::vector<Ptr> e_;
  std::vector<float> args_;
};

}  // namespace

Ptr sobre(Ptr arriba, Ptr abajo) { return std::make_shared<Sobre>(std::move(arriba), std::move(abajo)); }
Ptr mezcla(ModoMezcla m, Ptr capa, Ptr fondo) { return std::make_shared<Mezcla>(m, std::move(capa), std::move(fondo)); }
Ptr opacidad(Ptr e, float k) { return std::make_shared<Opacidad>(std::move(e), k); }
Ptr disolucion(Ptr desde, Ptr hacia, float t) { return std::make_shared<Disolucion>(std::move(desde), std::move(hacia), t); }

Ptr kernelColor(std::shared_ptr<const KernelColor> k, const Rect& ext, std::vector<Ptr> e, std::vector<float> args) {
  return std::make_shared<PorPixel>(std::move(k), ext, std::move(e), std::move(args));
}

// The extent is taken from the caller, not derived from the inputs: a kernel can move or spread
// pixels, and pintar zeroes whatever lies outside `ext` without running it.
Ptr kernelGeneral(std::shared_ptr<const KernelGeneral> k, const Rect& ext, std::vector<Ptr> e, std::vector<float> args) {
  return std::make_shared<General>(std::move(k), ext, std::move(e), std::move(args));
}

}  // namespace travia::plataforma::nodos

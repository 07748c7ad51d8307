// Geometry: crop, translation, affine transforms, clamp-to-extent and
// tiling.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/image/Nodos.h"
#include "platform/image/PlanRapido.h"
#include "platform/image/Vector.h"

namespace travia::plataforma::nodos {

namespace {

// Builds nodes that change where an input node's pixels land: cropped, shifted, scaled or rotated,
// edge-extended, or tiled. A caller asks a node for a region in its own output coordinates; the
// node maps that region back to its input's coordinates and either forwards the call or reads the
// input into a scratch tile from the arena and picks pixels out of it. The cheaper routes (raw
// bytes, fixed-point plan layers, opacity queries) pass down the chain with the same mapping
// applied. Nodes are set up in their constructors and drawing is const, so a request leaves no
// state behind in them.
int piso(double v) { return static_cast<int>(std::floor(std::clamp(v, -1e9, 1e9))); }

// Pixels whose centre lies inside the rectangle: what a crop keeps.
RegionPx centrosDentro(const Rect& r) {
  const RegionPx c = cobertura(r);
  if (c.vacia()) return c;
  // Each edge within the coverage, which holds them all and is itself bounded: an edge far beyond any buffer (a
  // crop of ±1e300 from a filter's settings) or infinite takes the coverage's own instead of overflowing an int.
  auto borde = [](double v, int menor, int mayor) {
    // Pixel k has its centre at k + 0.5, so ceil(v - 0.5) is the first pixel whose centre is at or
    // past the edge. Edges 2.5 and 5.5 give 2 and 5: pixels 2, 3 and 4 are kept, and pixel 5,
    // centred right on the far edge, is not. Two crops that share an edge therefore never both
    // keep a pixel.
    const double e = std::ceil(v - 0.5);
    // Written as a negation so that a NaN edge also takes the lower bound; the cast below then
    // sees only values strictly between the two bounds.
    if (!(e > menor)) return menor;
    return e < mayor ? static_cast<int>(e) : mayor;
  };
  const int x0 = borde(r.minX(), c.x, c.x + c.ancho), y0 = borde(r.minY(), c.y, c.y + c.alto);
  const int x1 = borde(r.maxX(), c.x, c.x + c.ancho), y1 = borde(r.maxY(), c.y, c.y + c.alto);
  // A thin rectangle can touch pixels without holding a centre: from 2.6 to 3.4 both edges round
  // to 3, and the crop is empty.
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

// The extension stays the exact rectangle, while dentro_ holds the whole pixels that survive;
// drawing, byte access and planning go by dentro_.
class Recorte final : public Nodo {
 public:
  // The base is initialised before the members, so e->extension() is read before e is moved from.
  // The other constructors here rely on the same order.
  Recorte(Ptr e, const Rect& rect)
      : Nodo(e->extension().interseccion(rect)), e_(std::move(e)), dentro_(centrosDentro(rect)) {}
  void generar(const RegionPx& r, const Tesela& t, Arena& a) const override {
    const RegionPx ri = r.interseccion(dentro_);
    if (ri == r) return pintar(*e_, r, t, a);
    // The input paints only the kept part, so the whole region is cleared first to make the rest
    // transparent.
    limpiar(r, t);
    if (!ri.vacia()) pintar(*e_, ri, sub(t, r, ri), a);
  }
  // No clearing here: a transparent pixel laid over the destination changes nothing, so pixels
  // outside the crop are left as they are.
  void componerSobre(const RegionPx& r, const Tesela& t, Arena& a) const override {
    const RegionPx ri = r.interseccion(dentro_);
    if (!ri.vacia()) pintarSobre(*e_, ri, sub(t, r, ri), a);
  }
  bool opacoEn(const RegionPx& r) const override { return dentro_.contiene(r) && e_->opacoEn(r); }
  // Raw bytes cannot show the transparent surround, so they are passed on only when the whole
  // region lies inside the crop.
  std::optional<BytesBGRA> bytesBGRA(const RegionPx& r) const override {
    return dentro_.contiene(r) ? e_->bytesBGRA(r) : std::nullopt;
  }
  bool planRapido(PlanRapido& plan, const ContextoPlan& c) const override {
    ContextoPlan d = c;
    // dentro_ is in this node's coordinates and the clip in the plan's, so it is shifted first:
    // columns 0 to 9 with c.dx = 5 clip to columns 5 to 14.
    d.recorte = c.recorte.interseccion({dentro_.x + c.dx, dentro_.y + c.dy, dentro_.ancho, dentro_.alto});
    return e_->planRapido(plan, d);
  }
  bool fuenteBGRA(FuenteBGRA& f) const override {
    if (!e_->fuenteBGRA(f)) return false;
    f.valida = f.valida.interseccion(dentro_);
    return true;
  }

 private:
  // View of the same memory starting at ri's corner; paso counts floats, four per pixel. ri must
  // lie inside r, as the differences are turned into unsigned offsets. With r.x = 10 and ri.x = 12
  // the view starts 8 floats into the row.
  static Tesela sub(const Tesela& t, const RegionPx& r, const RegionPx& ri) {
    return {t.datos + static_cast<std::size_t>(ri.y - r.y) * t.paso + 4 * static_cast<std::size_t>(ri.x - r.x),
            t.paso};
  }
  Ptr e_;
  RegionPx dentro_;
};

class TraslacionEntera final : public Nodo {
 public:
  TraslacionEntera(Ptr e, int dx, int dy)
      : Nodo(e->extension().trasladado(dx, dy)), e_(std::move(e)), dx_(dx), dy_(dy) {}
  // Inverse of the shift: with dx_ = 3, output column 10 reads source column 7.
  RegionPx origen(const RegionPx& r) const { return {r.x - dx_, r.y - dy_, r.ancho, r.alto}; }
  void generar(const RegionPx& r, const Tesela& t, Arena& a) const override { pintar(*e_, origen(r), t, a); }
  void componerSobre(const RegionPx& r, const Tesela& t, Arena& a) const override {
    pintarSobre(*e_, origen(r), t, a);
  }
  bool opacoEn(const RegionPx& r) const override { return e_->opacoEn(origen(r)); }
  std::optional<BytesBGRA> bytesBGRA(const RegionPx& r) const override { return e_->bytesBGRA(origen(r)); }
  bool planRapido(PlanRapido& plan, const ContextoPlan& c) const override {
    // Shifts add up on the way down, so a chain of translations reaches the source as one offset.
    // The clip is already in plan coordinates and does not move.
    ContextoPlan d = c;
    d.dx += dx_;
    d.dy += dy_;
    return e_->planRapido(plan, d);
  }
  bool fuenteBGRA(FuenteBGRA& f) const override {
    if (!e_->fuenteBGRA(f)) return false;
    f.dx += dx_;
    f.dy += dy_;
    // The valid area comes back in the input's coordinates and has to move along with the offsets.
    f.valida = {f.valida.x + dx_, f.valida.y + dy_, f.valida.ancho, f.valida.alto};
    return true;
  }

 private:
  Ptr e_;
  int dx_, dy_;
};

// Per output column (or row): first source index and the weight of the next.
struct Paso2 {
  int i0;
  // Zero for nearest sampling, which uses i0 alone.
  float f;
};

// Draws by inverse mapping: each output pixel is taken back through inv_ and the input is sampled
// there. Axis-aligned maps with one sample per pixel use the separable ejes; others sample point
// by point in dibujar.
class Afin final : public Nodo {
 public:
  Afin(Ptr e, const Transformacion& t, Muestreo m, bool altaCalidad)
      : Nodo(t.aplicar(e->extension())), e_(std::move(e)), inv_(t.inversa()), muestreo_(m) {
    // Supersampling factor for area-averaged minification off the axes.
    if (altaCalidad) {
      const double escala = std::sqrt(std::abs(t.determinante()));
      // The root of the determinant is the mean scale per axis. A scale of 0.4 gives ceil(2.5) =
      // 3, so 3 × 3 samples per pixel; the cap of 8 limits the cost to 64.
      if (escala < 1) submuestras_ = std::min(8, static_cast<int>(std::ceil(1.0 / escala)));
    }
  }

  void generar(const RegionPx& r, const Tesela& t, Arena& a) const override { dibujar<false>(r, t, a); }
  void componerSobre(const RegionPx& r, const Tesela& t, Arena& a) const override { dibujar<true>(r, t, a); }
  // An axis-aligned scale of a buffer, or of a stack that has a fixed-point
  // form itself: the separable form below, in fixed point.
  bool planRapido(PlanRapido& plan, const ContextoPlan& c) const override {
    CapaRapida capa;
    // The scale layer holds one factor and one offset per axis, so rotation, skew or several
    // samples per pixel go to the float route.
    if (!inv_.alineadaConEjes() || submuestras_ != 1) return agregarFlotante(plan, *this, c);
    const RegionPx ext = cobertura(extension());
    capa.tipo = CapaRapida::Tipo::escala;
    capa.zona = RegionPx{ext.x + c.dx, ext.y + c.dy, ext.ancho, ext.alto}.interseccion(c.recorte);
    capa.opacidad = opacidadFija(c.opacidad);
    capa.ax = inv_.a;
    capa.bx = inv_.tx;
    capa.ay = inv_.d;
    capa.by = inv_.ty;
    capa.ox = c.dx;
    capa.oy = c.dy;
    capa.cercano = muestreo_ == Muestreo::cercano;
    if (e_->fuenteBGRA(capa.fuente)) return plan.agregar(capa);
    // Nothing of this layer would show, so the plan is complete without adding it.
    if (capa.zona.vacia()) return true;
    // The input's own layers follow the scale in the plan. A stack only the
    // float nodes could paint is painted by them scaled and all.
    capa.tipo = CapaRapida::Tipo::escalaPila;
    capa.fuente.valida = cobertura(e_->extension());
    // Remembers where this layer goes, both to count its children and to roll the plan back.
    const int propia = plan.n;
    if (!plan.agregar(capa)) return false;
    // The input is planned in its own coordinates with a new context; c's shift, clip and opacity
    // are already in the scale layer and must not be applied twice.
    if (e_->planRapido(plan, ContextoPlan{capa.fuente.valida})) {
      // Children directly follow their parent. If propia is 2 and the plan ends with n = 6,
      // entries 3, 4 and 5 are the children.
      plan.capas[propia].hijos = plan.n - propia - 1;
      // One layer that is not flotante is enough to keep the scaled stack; if there is none, or no
      // child at all, control falls through to the rollback.
      for (int l = propia + 1; l < plan.n; ++l)
        if (plan.capas[l].tipo != CapaRapida::Tipo::flotante) return true;
    }
    // Drops the scale layer and whatever the input added after it, before this node is added as a
    // single float layer.
    plan.n = propia;
    return agregarFlotante(plan, *this, c);
  }

 private:
  template <bool Componer>
  static void escribir(float* d, simd::v4f p) {
    // Chosen at compile time, so the replacing and the compositing loops share one body without a
    // test per pixel.
    if constexpr (Componer) p = simd::sobre(p, simd::cargar(d));
    simd::guardar(d, p);
  }
  template <bool Componer>
  static void escribir(float* d, const float* p) {
    escribir<Componer>(d, simd::cargar(p));
  }

  template <bool Componer>
  void dibujar(const RegionPx& r, const Tesela& t, Arena& a) const {
    Rebobinar rb(a);
    if (inv_.alineadaConEjes() && submuestras_ == 1) return ejes<Componer>(r, t, a);
    // Source region: the inverse image of the output region plus one pixel.
    const Rect fuente = inv_.aplicar(Rect(r.x, r.y, r.ancho, r.alto)).agrandado(1, 1);
    const RegionPx roi = cobertura(fuente).interseccion(cobertura(e_->extension()));
    if (roi.vacia()) {
      // generar must fill its whole tile even when nothing maps to the input; compositing has
      // nothing to add.
      if constexpr (!Componer) limpiar(r, t);
      return;
    }
    const Tesela s = materializar(*e_, roi, a);
    const int n = submuestras_;
    const float peso = 1.0f / static_cast<float>(n * n);
    for (int j = 0; j < r.alto; ++j) {
      float* d = t.fila(j);
      for (int i = 0; i < r.ancho; ++i) {
        float acc[4] = {0, 0, 0, 0};
        for (int sj = 0; sj < n; ++sj) {
          for (int si = 0; si < n; ++si) {
            // Samples sit at the centres of an n × n grid inside the pixel: 0.25 and 0.75 for n =
            // 2, and the pixel's own centre for n = 1.
            const double ox = r.x + i + (si + 0.5) / n, oy = r.y + j + (sj + 0.5) / n;
            double px, py;
            inv_.aplicar(ox, oy, px, py);
            float m[4];
            muestra(s, roi, px, py, m);
            for (int c = 0; c < 4; ++c) acc[c] += m[c];
          }
        }
        if (n > 1)
          for (float& v : acc) v *= peso;
        escribir<Componer>(d + 4 * i, acc);
      }
    }
  }

  void muestra(const Tesela& s, const RegionPx& roi, double px, double py, float* out) const {
    // Reads outside roi give transparent black, so no coordinate needs checking by the callers and
    // bilinear edges fade out.
    auto en = [&](int x, int y) -> const float* {
      static constexpr float cero[4] = {0, 0, 0, 0};
      if (x < roi.x || y < roi.y || x >= roi.x + roi.ancho || y >= roi.y + roi.alto) return cero;
      return s.fila(y - roi.y) + 4 * (x - roi.x);
    };
    if (muestreo_ == Muestreo::cercano) {
      std::memcpy(out, en(piso(px), piso(py)), sizeof(float) * 4);
      return;
    }
    // Moves from pixel edges to pixel centres. For px = 3.25, u is 2.75, so x0 = 2 and fx = 0.75:
    // a quarter of pixel 2 and three quarters of pixel 3.
    const double u = px - 0.5, v = py - 0.5;
    const int x0 = piso(u), y0 = piso(v);
    const float fx = static_cast<float>(u - x0), fy = static_cast<float>(v - y0);
    const float* p00 = en(x0, y0);
    const float* p10 = en(x0 + 1, y0);
    const float* p01 = en(x0, y0 + 1);
    const float* p11 = en(x0 + 1, y0 + 1);
    for (int c = 0; c < 4; ++c) {
      const float a0 = p00[c] + (p10[c] - p00[c]) * fx;
      const float a1 = p01[c] + (p11[c] - p01[c]) * fx;
      out[c] = a0 + (a1 - a0) * fy;
    }
  }

  // Axis-aligned: separable, weights per column and per row, one vertical
  // blend per output row and a two-tap horizontal pass over it.
  template <bool Componer>
  void ejes(const RegionPx& r, const Tesela& t, Arena& a) const {
    const bool cercano = muestreo_ == Muestreo::cercano;
    // Maps each output centre to its source position. At escala 0.5 with no offset, output 3 gives
    // p = 1.75 and u = 1.25, so i0 = 1 and f = 0.25.
    auto pasos = [&](int n, int origen, double escala, double despl, Paso2* out) {
      for (int k = 0; k < n; ++k) {
        const double p = escala * (origen + k + 0.5) + despl;
        if (cercano) {
          out[k] = {piso(p), 0.0f};
        } else {
          const double u = p - 0.5;
          const int i0 = piso(u);
          out[k] = {i0, static_cast<float>(u - i0)};
        }
      }
    };
    // The arena counts in floats and a Paso2 takes the room of two, hence the factor 2; a new
    // field in Paso2 would have to change both requests.
    auto* cols = reinterpret_cast<Paso2*>(a.pedir(2 * static_cast<std::size_t>(r.ancho)));
    auto* filas = reinterpret_cast<Paso2*>(a.pedir(2 * static_cast<std::size_t>(r.alto)));
    pasos(r.ancho, r.x, inv_.a, inv_.tx, cols);
    pasos(r.alto, r.y, inv_.d, inv_.ty, filas);
    // Both ends are searched for because a mirrored axis has a negative scale and its indices run
    // backwards. The first entries are read at once, so r must not be empty.
    int cx0 = cols[0].i0, cx1 = cols[0].i0;
    for (int k = 0; k < r.ancho; ++k) {
      cx0 = std::min(cx0, cols[k].i0);
      cx1 = std::max(cx1, cols[k].i0);
    }
    int fy0 = filas[0].i0, fy1 = filas[0].i0;
    for (int k = 0; k < r.alto; ++k) {
      fy0 = std::min(fy0, filas[k].i0);
      fy1 = std::max(fy1, filas[k].i0);
    }
    // Bilinear sampling also reads i0 + 1, so indices 4 to 7 need five columns (4 to 8), while
    // nearest needs four.
    const int extra = cercano ? 1 : 2;
    // Source rows and columns the output needs; outside the input they read
    // as transparent because materializar clears them.
    const RegionPx roi{cx0, fy0, cx1 - cx0 + extra, fy1 - fy0 + extra};
    // Used only to detect that nothing overlaps. The tile keeps the full roi, which lets the loops
    // below index it without bounds checks.
    const RegionPx util = roi.interseccion(cobertura(e_->extension()));
    if (util.vacia()) {
      if constexpr (!Componer) limpiar(r, t);
      return;
    }
    const Tesela s = materializar(*e_, roi, a);
    float* tmp = a.pedir(4 * static_cast<std::size_t>(roi.ancho));
    for (int j = 0; j < r.alto; ++j) {
      float* __restrict d = t.fila(j);
      const int fila = filas[j].i0 - roi.y;
      if (cercano) {
        const float* src = s.fila(fila);
        for (int i = 0; i < r.ancho; ++i) escribir<Componer>(d + 4 * i, src + 4 * (cols[i].i0 - roi.x));
        continue;
      }
      const float g = filas[j].f;
      const float* __restrict s0 = s.fila(fila);
      const float* __restrict s1 = s.fila(fila + 1);
      const int nf = 4 * roi.ancho;
      // The two source rows are blended once over the full width, and the horizontal step then
      // reuses the result for each output pixel of the row.
      for (int k = 0; k < nf; ++k) tmp[k] = s0[k] + (s1[k] - s0[k]) * g;
      for (int i = 0; i < r.ancho; ++i) {
        const float* p0 = tmp + 4 * (cols[i].i0 - roi.x);
        const simd::v4f a0 = simd::cargar(p0), a1 = simd::cargar(p0 + 4);
        escribir<Componer>(d + 4 * i, a0 + (a1 - a0) * cols[i].f);
      }
    }
  }

  Ptr e_;
  Transformacion inv_;
  Muestreo muestreo_;
  int submuestras_ = 1;
};

// Extends the input without end by repeating its edge pixels.
class Fijar final : public Nodo {
 public:
  explicit Fijar(Ptr e) : Nodo(Rect::infinito()), e_(std::move(e)), f_(cobertura(e_->extension())) {}
  void generar(const RegionPx& r, const Tesela& t, Arena& a) const override {
    // Within the source nothing is clamped: no copy through a scratch tile.
    if (f_.contiene(r)) {
      e_->generar(r, t, a);
      return;
    }
    Rebobinar rb(a);
    auto cx = [&](int x) { return std::clamp(x, f_.x, f_.x + f_.ancho - 1); };
    auto cy = [&](int y) { return std::clamp(y, f_.y, f_.y + f_.alto - 1); };
    // Clamping keeps order, so the two ends bound the columns and rows needed. A region wholly to
    // the right shrinks to the last column: with source columns 0 to 9, columns 15 to 20 both
    // clamp to 9, giving a width of 1.
    const RegionPx roi{cx(r.x), cy(r.y), cx(r.x + r.ancho - 1) - cx(r.x) + 1, cy(r.y + r.alto - 1) - cy(r.y) + 1};
    const Tesela s = materializar(*e_, roi, a);
    for (int j = 0; j < r.alto; ++j) {
      const float* src = s.fila(cy(r.y + j) - roi.y);
      float* d = t.fila(j);
      for (int i = 0; i < r.ancho; ++i) std::memcpy(d + 4 * i, src + 4 * (cx(r.x + i) - roi.x), sizeof(float) * 4);
    }
  }
  // Tells readers which rectangle is repeated, so a filter over this endless image can read the
  // finite source with clamped coordinates.
  std::optional<Rect> bordeRepetido() const override { return e_->extension(); }
  // Repeated pixels do not exist in the buffer, so bytes are offered only for regions inside the
  // source.
  std::optional<BytesBGRA> bytesBGRA(const RegionPx& r) const override {
    return f_.contiene(r) ? e_->bytesBGRA(r) : std::nullopt;
  }
  bool opacoEn(const RegionPx&) const override {
    // Opaque wherever the clamped source is: probe the region it reads from.
    return e_->opacoEn(f_);
  }

 private:
  Ptr e_;
  // Must stay declared after e_: it is computed from e_ once the constructor has moved the pointer
  // in.
  RegionPx f_;
};

// Repeats the input's pixel rectangle over the whole plane, placed by a transform and sampled at
// the nearest pixel.
class Mosaico final : public Nodo {
 public:
  Mosaico(Ptr e, const Transformacion& t)
      : Nodo(Rect::infinito()), e_(std::move(e)), inv_(t.inversa()), f_(cobertura(e_->extension())) {}
  void generar(const RegionPx& r, const Tesela& t, Arena& a) const override {
    Rebobinar rb(a);
    auto envolver = [](int v, int origen, int n) {
      // The remainder keeps the sign of the dividend, so negative values need one more period:
      // with origin 0 and n = 10, v = -1 gives -1 and then 9.
      int m = (v - origen) % n;
      if (m < 0) m += n;
      return origen + m;
    };
    // A whole-pixel shift sends centres to centres, so integer arithmetic picks the same pixels
    // and only the needed part of the input is read.
    const bool traslacion = inv_.a == 1 && inv_.d == 1 && inv_.alineadaConEjes() &&
                            inv_.tx == std::floor(inv_.tx) && inv_.ty == std::floor(inv_.ty);
    if (traslacion) {
      const int dx = static_cast<int>(inv_.tx), dy = static_cast<int>(inv_.ty);
      // The wrapped columns of a narrow region are contiguous unless they
      // cross the seam; then the whole width is read.
      auto rango = [&](int v0, int n, int origen, int tam, int& a0, int& an) {
        const int w0 = envolver(v0, origen, tam);
        // With a tile 10 wide, a start at 7 and n = 2 reads columns 7 and 8; n = 4 would end at
        // 11, past the seam, so all 10 are read.
        if (n >= tam || w0 + n > origen + tam) {
          a0 = origen;
          an = tam;
        } else {
          a0 = w0;
          an = n;
        }
      };
      RegionPx roi;
      rango(r.x + dx, r.ancho, f_.x, f_.ancho, roi.x, roi.ancho);
      rango(r.y + dy, r.alto, f_.y, f_.alto, roi.y, roi.alto);
      const Tesela s = materializar(*e_, roi, a);
      for (int j = 0; j < r.alto; ++j) {
        const float* src = s.fila(envolver(r.y + j + dy, f_.y, f_.alto) - roi.y);
        float* d = t.fila(j);
        for (int i = 0; i < r.ancho; ++i)
          std::memcpy(d + 4 * i, src + 4 * (envolver(r.x + i + dx, f_.x, f_.ancho) - roi.x), sizeof(float) * 4);
      }
      return;
    }
    // Under a general transform neighbouring pixels may wrap to distant places, so the whole input
    // rectangle is read for each request.
    const Tesela s = materializar(*e_, f_, a);
    for (int j = 0; j < r.alto; ++j) {
      float* d = t.fila(j);
      for (int i = 0; i < r.ancho; ++i) {
        double px, py;
        inv_.aplicar(r.x + i + 0.5, r.y + j + 0.5, px, py);
        const int x = envolver(piso(px), f_.x, f_.ancho), y = envolver(piso(py), f_.y, f_.alto);
        std::memcpy(d + 4 * i, s.fila(y - f_.y) + 4 * (x - f_.x), sizeof(float) * 4);
      }
    }
  }

 private:
  Ptr e_;
  Transformacion inv_;
  RegionPx f_;
};

}  // namespace

Ptr recorte(Ptr e, const Rect& rect) { return std::make_shared<Recorte>(std::move(e), rect); }
Ptr traslacionEntera(Ptr e, int dx, int dy) { return std::make_shared<TraslacionEntera>(std::move(e), dx, dy); }

Ptr afin(Ptr e, const Transformacion& t, Muestreo m, bool altaCalidad) {
  // An unmirrored shrink along the axes, even of one axis only, goes to the area resampler.
  // Rotated or mirrored shrinks stay with Afin and its supersampling.
  if (altaCalidad && t.alineadaConEjes() && t.a > 0 && t.d > 0 && (t.a < 1 || t.d < 1)) {
    return remuestreo(std::move(e), Nucleo::area, t.a, t.d, t.tx, t.ty, false);
  }
  return std::make_shared<Afin>(std::move(e), t, m, altaCalidad);
}

Ptr fijar(Ptr e) { return std::make_shared<Fijar>(std::move(e)); }
Ptr mosaico(Ptr e, const Transformacion& t) { return std::make_shared<Mosaico>(std::move(e), t); }

}  // namespace travia::plataforma::nodos

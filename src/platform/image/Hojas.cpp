// Leaves of the recipe: constant colour and pixels already in memory.

#include <algorithm>
#include <cstring>

#include "platform/image/Nodos.h"
#include "platform/image/PlanRapido.h"
#include "platform/image/Vector.h"

namespace travia::plataforma::nodos {

namespace {

constexpr float k1_255 = 1.0f / 255.0f;

// The fill reads only the size of the region, not its position, so one stored pixel in R, G, B, A
// order serves an extent without limits.
class Constante final : public Nodo {
 public:
  explicit Constante(const Pixel& p) : Nodo(Rect::infinito()), p_(p) {}
  void generar(const RegionPx& r, const Tesela& t, Arena&) const override {
    for (int j = 0; j < r.alto; ++j) {
      float* f = t.fila(j);
      for (int i = 0; i < r.ancho; ++i) std::memcpy(f + 4 * i, p_.data(), sizeof(float) * 4);
    }
  }
  // At alpha 1 the factor k would be 0, so a plain fill gives the same result without reading the
  // tile. Below that it is source-over on premultiplied values: 0.25 at alpha 0.5 over 1.0 gives
  // 0.25 + 1.0 × 0.5 = 0.75.
  void componerSobre(const RegionPx& r, const Tesela& t, Arena& a) const override {
    if (p_[3] >= 1.0f) return generar(r, t, a);
    const float k = 1.0f - p_[3];
    for (int j = 0; j < r.alto; ++j) {
      float* f = t.fila(j);
      for (int i = 0; i < r.ancho; ++i)
        for (int c = 0; c < 4; ++c) f[4 * i + c] = p_[c] + f[4 * i + c] * k;
    }
  }
  bool opacoEn(const RegionPx&) const override { return p_[3] >= 1.0f; }
  bool planRapido(PlanRapido& plan, const ContextoPlan& c) const override {
    CapaRapida capa;
    capa.zona = c.recorte;
    for (int k = 0; k < 4; ++k) {
      // Stored B, G, R, A like the buffers; a value past 0…1 is left to the
      // float nodes, which carry it unclamped to the store.
      const float v = p_[k == 3 ? 3 : 2 - k] * c.opacidad;
      // The range test is negated so that a NaN, which fails both comparisons, also takes the
      // float route.
      if (!(v >= 0.0f && v <= 1.0f)) return agregarFlotante(plan, *this, c);
      capa.color[k] = v;
    }
    return plan.agregar(capa);
  }

 private:
  Pixel p_;
};

// Premultiplied BGRA bytes, row 0 at the top.
class Bgra final : public Nodo {
 public:
  Bgra(std::shared_ptr<const void> dueno, const std::uint8_t* px, std::size_t paso, int w, int h, bool opaco)
      : Nodo(Rect(0, 0, w, h)), dueno_(std::move(dueno)), px_(px), paso_(paso), alto_(h), opaco_(opaco) {}

  // y grows upward while rows are stored downward: with a height of 4, y = 0 reads row 3 and y = 3
  // reads row 0. y must stay within 0…alto_ − 1, because the row number is cast to an unsigned
  // type before the multiplication.
  const std::uint8_t* filaFuente(int y) const { return px_ + static_cast<std::size_t>(alto_ - 1 - y) * paso_; }

  void generar(const RegionPx& r, const Tesela& t, Arena&) const override {
    for (int j = 0; j < r.alto; ++j) {
      const std::uint8_t* __restrict s = filaFuente(r.y + j) + 4 * r.x;
      float* __restrict d = t.fila(j);
      int i = 0;
      // Whole groups of four go first and the tail one by one, so no group read passes the end of
      // the row: a width of 10 takes two groups and two single pixels.
      for (; i + 4 <= r.ancho; i += 4) {
        simd::v4f v[4];
        simd::desde4BGRA(s + 4 * i, v);
        for (int k = 0; k < 4; ++k) simd::guardar(d + 4 * (i + k), v[k]);
      }
      for (; i < r.ancho; ++i) simd::guardar(d + 4 * i, simd::desdeBGRA(s + 4 * i));
    }
  }
  // Read, convert and blend in one pass: no scratch tile for the commonest layer.
  void componerSobre(const RegionPx& r, const Tesela& t, Arena& a) const override {
    if (opaco_) return generar(r, t, a);
    for (int j = 0; j < r.alto; ++j) {
      const std::uint8_t* __restrict s = filaFuente(r.y + j) + 4 * r.x;
      float* __restrict d = t.fila(j);
      int i = 0;
      for (; i + 4 <= r.ancho; i += 4) {
        simd::v4f v[4];
        simd::desde4BGRA(s + 4 * i, v);
        for (int k = 0; k < 4; ++k) simd::guardar(d + 4 * (i + k), simd::sobre(v[k], simd::cargar(d + 4 * (i + k))));
      }
      for (; i < r.ancho; ++i)
        simd::guardar(d + 4 * i, simd::sobre(simd::desdeBGRA(s + 4 * i), simd::cargar(d + 4 * i)));
    }
  }
  // The flag speaks for stored pixels only. A region that sticks out of the extent includes
  // transparent area and must not count as opaque.
  bool opacoEn(const RegionPx& r) const override { return opaco_ && cobertura(extension()).contiene(r); }
  // The pointer is that of the region's bottom-left pixel, and the stride is negative because one
  // step up in y is one row back in memory. It carries no ownership, so it may be used only while
  // the pixels' owner is alive.
  std::optional<BytesBGRA> bytesBGRA(const RegionPx& r) const override {
    if (!cobertura(extension()).contiene(r)) return std::nullopt;
    return BytesBGRA{filaFuente(r.y) + 4 * static_cast<std::size_t>(r.x), -static_cast<std::ptrdiff_t>(paso_)};
  }
  bool fuenteBGRA(FuenteBGRA& f) const override {
    f = FuenteBGRA{px_, paso_, alto_, 0, 0, cobertura(extension()), opaco_};
    return true;
  }

 private:
  // Keeps the memory behind px_ alive; px_ itself is a plain pointer into it.
  std::shared_ptr<const void> dueno_;
  const std::uint8_t* px_;
  std::size_t paso_;
  int alto_;
  bool opaco_;
};

class Nv12 final : public Nodo {
 public:
  // The buffer must not be null. The base class is initialised before b_, so the size is read from
  // b before it is moved away.
  explicit Nv12(std::shared_ptr<const BufferPixeles> b)
      : Nodo(Rect(0, 0, b->ancho(), b->alto())), b_(std::move(b)) {
    const bool bt601 = b_->colorimetria().matriz == MatrizColor::bt601;
    kr_ = bt601 ? 0.299f : 0.2126f;
    kb_ = bt601 ? 0.114f : 0.0722f;
    // Video range maps luma 16…235 onto 0…1, as (235 − 16) / 219 = 1, and chroma 16…240 onto
    // −0.5…0.5. Full range divides both by 255.
    if (b_->colorimetria().rango == RangoColor::video) {
      escalaY_ = 1.0f / 219.0f;
      baseY_ = 16.0f;
      escalaC_ = 1.0f / 224.0f;
    } else {
      escalaY_ = 1.0f / 255.0f;
      baseY_ = 0.0f;
      escalaC_ = 1.0f / 255.0f;
    }
  }
  void generar(const RegionPx& r, const Tesela& t, Arena&) const override {
    const float kg = 1.0f - kr_ - kb_;
    // Cr is (R − Y) / (2(1 − kr)), so red comes back as Y + fr · Cr, and blue likewise from Cb.
    // For the 709 weights fr is 1.5748 and fb is 1.8556.
    const float fr = 2.0f * (1.0f - kr_), fb = 2.0f * (1.0f - kb_);
    for (int j = 0; j < r.alto; ++j) {
      const int fila = b_->alto() - 1 - (r.y + j);
      const std::uint8_t* yp = b_->plano(0) + static_cast<std::size_t>(fila) * b_->paso(0);
      // Chroma has half the rows: luma rows 4 and 5 both read chroma row 2.
      const std::uint8_t* cp = b_->plano(1) + static_cast<std::size_t>(fila / 2) * b_->paso(1);
      float* d = t.fila(j);
      for (int i = 0; i < r.ancho; ++i) {
        const int x = r.x + i;
        const float yv = (yp[x] - baseY_) * escalaY_;
        // Halving and doubling x lands on the start of a Cb, Cr pair, so columns 4 and 5 share
        // bytes 4 and 5. Chroma is repeated, not interpolated.
        const float cb = (cp[2 * (x / 2)] - 128.0f) * escalaC_;
        const float cr = (cp[2 * (x / 2) + 1] - 128.0f) * escalaC_;
        const float rr = std::clamp(yv + fr * cr, 0.0f, 1.0f);
        const float bb = std::clamp(yv + fb * cb, 0.0f, 1.0f);
        // Green is solved from Y = kr·R + kg·G + kb·B with red and blue before their clamping; the
        // clamped values would shift green for colours out of range.
        const float gg = std::clamp((yv - kr_ * (yv + fr * cr) - kb_ * (yv + fb * cb)) / kg, 0.0f, 1.0f);
        d[4 * i + 0] = rr;
        d[4 * i + 1] = gg;
        d[4 * i + 2] = bb;
        d[4 * i + 3] = 1.0f;
      }
    }
  }
  bool opacoEn(const RegionPx& r) const override { return cobertura(extension()).contiene(r); }
  // Placed like a BGRA copy; an axis-aligned scale above makes it the one
  // layer of a scaled stack, whose rows it converts as they are needed.
  bool planRapido(PlanRapido& plan, const ContextoPlan& c) const override {
    CapaRapida capa;
    capa.tipo = CapaRapida::Tipo::copiaNV12;
    const RegionPx e = cobertura(extension());
    // The byte pointer and stride stay empty because the pixels are reached through capa.nv12. The
    // valid area is the extent moved by (dx, dy) and cut to the clip: 100 pixels wide, moved by 10
    // and clipped to 0…60, leaves columns 10…59.
    capa.fuente = FuenteBGRA{nullptr, 0, b_->alto(), c.dx, c.dy,
                             RegionPx{e.x + c.dx, e.y + c.dy, e.ancho, e.alto}.interseccion(c.recorte), true};
    capa.zona = capa.fuente.valida;
    capa.opacidad = opacidadFija(c.opacidad);
    // A raw pointer: this node holds the buffer, so it has to outlive the use of the plan.
    capa.nv12 = b_.get();
    return plan.agregar(capa);
  }

 private:
  std::shared_ptr<const BufferPixeles> b_;
  float kr_, kb_, escalaY_, baseY_, escalaC_;
};

class Bytes final : public Nodo {
 public:
  Bytes(std::shared_ptr<const void> dueno, const std::uint8_t* px, std::size_t paso, int w, int h)
      : Nodo(Rect(0, 0, w, h)), dueno_(std::move(dueno)), px_(px), paso_(paso), alto_(h) {}
  void generar(const RegionPx& r, const Tesela& t, Arena&) const override {
    for (int j = 0; j < r.alto; ++j) {
      const std::uint8_t* s = px_ + static_cast<std::size_t>(alto_ - 1 - (r.y + j)) * paso_ + r.x;
      float* d = t.fila(j);
      for (int i = 0; i < r.ancho; ++i) {
        d[4 * i + 0] = s[i] * k1_255;
        d[4 * i + 1] = 0.0f;
        d[4 * i + 2] = 0.0f;
        d[4 * i + 3] = 1.0f;
      }
    }
  }
  // Alpha is written as 1 for each pixel, so being inside the extent is enough.
  bool opacoEn(const RegionPx& r) const override { return cobertura(extension()).contiene(r); }

 private:
  std::shared_ptr<const void> dueno_;
  const std::uint8_t* px_;
  std::size_t paso_;
  int alto_;
};

}  // namespace

Ptr constante(const Pixel& p) { return std::make_shared<Constante>(p); }

Ptr bgra(std::shared_ptr<const void> dueno, const std::uint8_t* px, std::size_t paso, int ancho, int alto,
         bool opaco) {
  return std::make_shared<Bgra>(std::move(dueno), px, paso, ancho, alto, opaco);
}

Ptr nv12(std::shared_ptr<const BufferPixeles> buffer) { return std::make_shared<Nv12>(std::move(buffer)); }

Ptr bytes(std::shared_ptr<const void> dueno, const std::uint8_t* px, std::size_t paso, int ancho, int alto) {
  return std::make_shared<Bytes>(std::move(dueno), px, paso, ancho, alto);
}

}  // namespace travia::plataforma::nodos

// A wide blur worked on a grid a few times coarser than the pixels.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>

#include "platform/image/CajasEnteras.h"
#include "platform/image/Nodos.h"
#include "platform/image/PoolTrabajadores.h"
#include "platform/image/RemuestreoEntero.h"
#include "platform/image/Vector.h"

namespace travia::plataforma::nodos {

namespace {

using simd::v4f;
using simd::v4i;

using v8u16 = std::uint16_t __attribute__((vector_size(16)));
using v4u16 = std::uint16_t __attribute__((vector_size(8)));

// The channel sums of n pixels of 16-bit sums (n even), two pixels to a
// register; the caller keeps the block's total under 2^16.
inline v4i sumaBloque(const std::uint16_t* p, int n) {
  v8u16 acc = {};
  for (int k = 0; k < n; k += 2) {
    v8u16 v;
    std::memcpy(&v, p + 4 * k, sizeof v);
    acc += v;
  }
  const v4u16 suma = __builtin_shufflevector(acc, acc, 0, 1, 2, 3) + __builtin_shufflevector(acc, acc, 4, 5, 6, 7);
  return __builtin_convertvector(suma, v4i);
}

// A run of pixels reading the same two coarse columns; `fin` is one past
// its last pixel.
struct Tramo {
  int fin, c0, c1;
};

// One row read back: each run's two columns (from `mezcla`) blended by each
// pixel's fraction (`f4`, four copies a pixel), two pixels to a register. The
// same multiply and add per lane whether the compiler splits the 8-float
// register in two or not, so both forms below give the same bits.
[[gnu::always_inline]] inline void leerFila(const float* mezcla, const Tramo* tramos, int n, const float* f4,
                                            float* d) {
  using v8f = float __attribute__((vector_size(32)));
  int i = 0;
  for (int k = 0; k < n; ++k) {
    const Tramo tr = tramos[k];
    const v4f p0 = simd::cargar(mezcla + 4 * tr.c0), delta = simd::cargar(mezcla + 4 * tr.c1) - p0;
    const v8f p0d = __builtin_shufflevector(p0, p0, 0, 1, 2, 3, 0, 1, 2, 3);
    const v8f deltad = __builtin_shufflevector(delta, delta, 0, 1, 2, 3, 0, 1, 2, 3);
    for (; i + 2 <= tr.fin; i += 2) {
      v8f f;
      std::memcpy(&f, f4 + 4 * i, sizeof f);
      const v8f v = p0d + f * deltad;
      std::memcpy(d + 4 * i, &v, sizeof v);
    }
    if (i < tr.fin) {
      simd::guardar(d + 4 * i, p0 + simd::cargar(f4 + 4 * i) * delta);
      ++i;
    }
  }
}

void leerFilaBase(const float* mezcla, const Tramo* tramos, int n, const float* f4, float* d) {
  leerFila(mezcla, tramos, n, f4, d);
}

__attribute__((target("avx2"))) void leerFilaAvx2(const float* mezcla, const Tramo* tramos, int n, const float* f4,
                                                  float* d) {
  leerFila(mezcla, tramos, n, f4, d);
}

// Averages each factor × factor block of the input into one coarse pixel,
// blurs the coarse grid with box passes and reads it back bilinearly. A wide
// blur leaves nothing the coarse grid cannot carry, so the result differs
// from the box passes at full size by a fraction of a level, for a
// factor² less work; the caller takes the box and tent's own spread out of
// the radii. As with the full-size passes, the whole extent is blurred once
// (its coarse grid) and every tile reads from it, so the bytes do not depend
// on the tiling.
// Thread: any thread; tiles of one frame render on several at once.
class CajasReducidas final : public Nodo {
 public:
  CajasReducidas(Ptr e, int factor, std::vector<int> radios)
      : Nodo(e->extension().agrandado(margen(factor, radios), margen(factor, radios))),
        e_(std::move(e)),
        factor_(factor),
        radios_(std::move(radios)),
        total_(suma(radios_)) {
    const int m = margen(factor_, radios_);
    if (extension().esInfinito()) {
      if (const auto borde = e_->bordeRepetido(); borde && !borde->esInfinito()) {
        repetidas_ = cobertura(*borde);
        region_ = cobertura(borde->agrandado(m, m));
        fijar_ = true;
        util_ = true;
      }
    } else {
      region_ = cobertura(extension());
      util_ = true;
    }
    util_ = util_ && region_.ancho < (1 << 15) && region_.alto < (1 << 15) &&
            static_cast<double>(region_.ancho) * region_.alto <= 64.0 * 1024 * 1024;
    ancho_ = (region_.ancho + factor_ - 1) / factor_;
    alto_ = (region_.alto + factor_ - 1) / factor_;
  }

  ~CajasReducidas() override { ReservaEnteros::devolver(std::move(resultado_)); }

  static int suma(const std::vector<int>& v) { return std::accumulate(v.begin(), v.end(), 0); }
  // The blur reaches this far at full size, plus one coarse pixel for the
  // bilinear reading.
  static int margen(int factor, const std::vector<int>& radios) { return factor * (suma(radios) + 1); }
  bool util() const { return util_; }

  void generar(const RegionPx& r, const Tesela& t, Arena& a) const override {
    preparacion_.asegurar([this] { preparar(); });
    Rebobinar rb(a);
    // Coarse pixel i has its centre at full x = X0 + factor·i + factor/2.
    const auto posicion = [this](int v, int origen, int limite, int& i0, int& i1, float& f) {
      const float u = static_cast<float>(2 * (v - origen) + 1 - factor_) / static_cast<float>(2 * factor_);
      const float c = std::clamp(u, 0.0f, static_cast<float>(limite - 1));
      i0 = static_cast<int>(c);
      i1 = std::min(i0 + 1, limite - 1);
      f = c - static_cast<float>(i0);
    };
    // The runs of pixels sharing their columns, columns counted from the
    // first one read, and each pixel's fraction four times over.
    auto* tramos = reinterpret_cast<Tramo*>(a.pedir(3 * static_cast<std::size_t>(r.ancho)));
    auto* f4 = a.pedir(4 * static_cast<std::size_t>(r.ancho));
    int primera = 0, ultima = 0, nTramos = 0;
    for (int i = 0; i < r.ancho; ++i) {
      int i0, i1;
      float f;
      posicion(r.x + i, region_.x, ancho_, i0, i1, f);
      if (i == 0) primera = i0;
      ultima = i1;
      if (nTramos == 0 || tramos[nTramos - 1].c0 != i0 - primera) tramos[nTramos++] = {i, i0 - primera, i1 - primera};
      tramos[nTramos - 1].fin = i + 1;
      simd::guardar(f4 + 4 * i, simd::difundir(f));
    }
    const auto leer = usarAvx2EnEnteros && __builtin_cpu_supports("avx2") ? leerFilaAvx2 : leerFilaBase;
    const auto* base = reinterpret_cast<const float*>(resultado_.datos.get());
    const std::size_t paso = 4 * static_cast<std::size_t>(ancho_);
    // Each row blends the two coarse rows over the columns it reads, then
    // each pixel the two columns: two loads a pixel rather than four.
    const int cuantas = ultima - primera + 1;
    float* mezcla = a.pedir(4 * static_cast<std::size_t>(cuantas));
    for (int j = 0; j < r.alto; ++j) {
      int f0, f1;
      float fy;
      posicion(r.y + j, region_.y, alto_, f0, f1, fy);
      const float* a0 = base + static_cast<std::size_t>(f0) * paso + 4 * static_cast<std::size_t>(primera);
      const float* a1 = base + static_cast<std::size_t>(f1) * paso + 4 * static_cast<std::size_t>(primera);
      for (int c = 0; c < cuantas; ++c) {
        const v4f p0 = simd::cargar(a0 + 4 * c), p1 = simd::cargar(a1 + 4 * c);
        simd::guardar(mezcla + 4 * c, p0 + fy * (p1 - p0));
      }
      // A run of `factor` pixels shares its two columns: their difference
      // is taken once a run.
      leer(mezcla, tramos, nTramos, f4, t.fila(j));
    }
  }

 private:
  int cx(int x) const { return fijar_ ? std::clamp(x, repetidas_.x, repetidas_.x + repetidas_.ancho - 1) : x; }
  int cy(int y) const { return fijar_ ? std::clamp(y, repetidas_.y, repetidas_.y + repetidas_.alto - 1) : y; }

  // Coarse grid with room for the passes' margins: coarse pixel (i, j) of
  // it covers full x from X0 + factor·(i − R), y likewise.
  void preparar() const {
    const int F = factor_, R = total_;
    const int anchoG = ancho_ + 2 * R, altoG = alto_ + 2 * R;
    const int x0 = region_.x - F * R, y0 = region_.y - F * R;
    // The full rows and columns read, clamped to the repeated rectangle:
    // beyond it rows and columns are copies, read once per coarse row.
    const int primeraFila = cy(y0), ultimaFila = cy(y0 + F * altoG - 1);
    const int primeraCol = cx(x0), ultimaCol = cx(x0 + F * anchoG - 1);
    const int filas = ultimaFila - primeraFila + 1, columnas = ultimaCol - primeraCol + 1;
    const std::size_t porFila = 4 * static_cast<std::size_t>(anchoG);
    // Straight from the BGRA bytes when the input hands them over (b/255 at
    // the boxes' scale is 257·b exactly, applied to the coarse means), else
    // through float tiles.
    const std::optional<BytesBGRA> bytes = e_->bytesBGRA({primeraCol, primeraFila, columnas, filas});
    bgra_ = bytes.has_value();
    // `pixel(x)` one pixel's channels, `bloque(x, F)` the sum of F pixels
    // from x on; clamped columns only at the repeated edges.
    const auto sumarFila = [&](const auto& pixel, const auto& bloque, std::int32_t* h) {
      for (int i = 0; i < anchoG; ++i) {
        const int desde = x0 + F * i;
        v4i suma = {0, 0, 0, 0};
        if (desde >= primeraCol && desde + F - 1 <= ultimaCol) {
          suma = bloque(desde - primeraCol, F);
        } else if (desde > ultimaCol || desde + F - 1 < primeraCol) {
          // Wholly beyond the edge: F copies of the edge pixel.
          suma = pixel(cx(desde) - primeraCol) * F;
        } else {
          for (int k = 0; k < F; ++k) suma += pixel(cx(desde + k) - primeraCol);
        }
        std::memcpy(h + 4 * static_cast<std::size_t>(i), &suma, sizeof suma);
      }
    };
    // Coarse rows: each the rounded mean of its factor full rows, so a
    // uniform picture stays exactly uniform. Each task sums its own full
    // rows (a row clamped to the edge counted as often as it repeats), so
    // no full-size intermediate is written and read again.
    const std::size_t n = static_cast<std::size_t>(altoG) * porFila;
    ReservaEnteros::Bloque bloqueA = ReservaEnteros::tomar(n), bloqueB = ReservaEnteros::tomar(n);
    std::int32_t* g = bloqueA.datos.get();
    std::int32_t* tmp = bloqueB.datos.get();
    const float inverso = 1.0f / static_cast<float>(F * F);
    const std::int32_t escala = bgra_ ? 257 : 1;
    constexpr int kGruesasPorTarea = 2;
    preparacion_.repartir((altoG + kGruesasPorTarea - 1) / kGruesasPorTarea, [&](int b) {
      Arena& a = Arena::delHilo();
      Rebobinar rb(a);
      auto* h = reinterpret_cast<std::int32_t*>(a.pedir(porFila));
      auto* q = reinterpret_cast<std::int32_t*>(a.pedir(4 * static_cast<std::size_t>(columnas)));
      auto* v = reinterpret_cast<std::uint16_t*>(a.pedir(2 * static_cast<std::size_t>(columnas)));
      for (int j = b * kGruesasPorTarea; j < std::min(altoG, (b + 1) * kGruesasPorTarea); ++j) {
        std::int32_t* __restrict d = g + static_cast<std::size_t>(j) * porFila;
        const int desde = cy(y0 + F * j), hasta = cy(y0 + F * j + F - 1);
        Rebobinar rbFilas(a);
        const auto veces = [&](int y) {
          int cuenta = 0;
          for (int k = 0; k < F; ++k) cuenta += cy(y0 + F * j + k) == y ? 1 : 0;
          return cuenta;
        };
        if (bytes) {
          // The coarse row's full rows added column by column first, then
          // each block of columns once: at most F² · 255 per channel, which
          // 16 bits hold for the factors used.
          std::fill(v, v + 4 * static_cast<std::size_t>(columnas), std::uint16_t{0});
          for (int y = desde; y <= hasta; ++y)
            acumularFila(bytes->fila0 + static_cast<std::ptrdiff_t>(y - primeraFila) * bytes->paso,
                         static_cast<std::uint16_t>(veces(y)), 4 * columnas, v);
          sumarFila(
              [v](int x) {
                v4u16 p;
                std::memcpy(&p, v + 4 * static_cast<std::size_t>(x), sizeof p);
                return __builtin_convertvector(p, v4i);
              },
              [v](int x, int m) { return sumaBloque(v + 4 * static_cast<std::size_t>(x), m); }, d);
        } else {
          const Tesela s = materializar(*e_, {primeraCol, desde, columnas, hasta - desde + 1}, a);
          std::fill(d, d + porFila, 0);
          for (int y = desde; y <= hasta; ++y) {
            cuantizar(s.fila(y - desde), q, 4 * columnas);
            const auto entero = [q](int x) {
              v4i e;
              std::memcpy(&e, q + 4 * static_cast<std::size_t>(x), sizeof e);
              return e;
            };
            sumarFila(
                entero,
                [&entero](int x, int m) {
                  v4i suma = {0, 0, 0, 0};
                  for (int k = 0; k < m; ++k) suma += entero(x + k);
                  return suma;
                },
                h);
            const std::int32_t cuenta = veces(y);
            for (std::size_t i = 0; i < porFila; ++i) d[i] += cuenta * h[i];
          }
        }
        for (std::size_t i = 0; i < porFila; ++i) d[i] = promedio(d[i] * escala, inverso);
      }
    });
    // The passes; each leaves a margin of its radius invalid, which the
    // grid's margins absorb.
    for (int j = 0; j < altoG; ++j) {
      std::int32_t* x = g + static_cast<std::size_t>(j) * porFila;
      std::int32_t* y = tmp + static_cast<std::size_t>(j) * porFila;
      pasadas(x, y, radios_,
              [&](const std::int32_t* s0, std::int32_t* d0, int radio) { cajaH(s0, d0, anchoG, radio); });
      if (x != g + static_cast<std::size_t>(j) * porFila) std::memcpy(y, x, sizeof(std::int32_t) * porFila);
    }
    std::vector<std::int32_t> acc(porFila);
    std::int32_t *x = g, *y = tmp;
    pasadas(x, y, radios_, [&](const std::int32_t* s0, std::int32_t* d0, int radio) {
      cajaV(s0, d0, altoG, static_cast<int>(porFila), porFila, radio, acc.data());
    });
    // The result as floats, RGBA, kept in the reserve's block for the
    // node's life: a fresh block every frame would cost its pages again.
    resultado_ = ReservaEnteros::tomar(static_cast<std::size_t>(alto_) * ancho_ * 4);
    for (int j = 0; j < alto_; ++j) {
      const std::int32_t* o = x + static_cast<std::size_t>(j + R) * porFila + 4 * static_cast<std::size_t>(R);
      std::int32_t* d = resultado_.datos.get() + static_cast<std::size_t>(j) * ancho_ * 4;
      for (int i = 0; i < ancho_; ++i) {
        v4i v;
        std::memcpy(&v, o + 4 * i, sizeof v);
        if (bgra_) v = __builtin_shufflevector(v, v, 2, 1, 0, 3);
        const v4f f = __builtin_convertvector(v, v4f) / kEscalaCaja;
        std::memcpy(d + 4 * i, &f, sizeof f);
      }
    }
    ReservaEnteros::devolver(std::move(bloqueA));
    ReservaEnteros::devolver(std::move(bloqueB));
  }

  Ptr e_;
  int factor_;
  std::vector<int> radios_;
  int total_;
  RegionPx region_{};
  RegionPx repetidas_{};
  bool fijar_ = false;
  bool util_ = false;
  int ancho_ = 0, alto_ = 0;
  mutable PreparacionUnica preparacion_;
  mutable bool bgra_ = false;
  // Floats stored through memcpy in integer storage.
  mutable ReservaEnteros::Bloque resultado_;
};

}  // namespace

Ptr cajasReducidas(Ptr e, int factor, std::vector<int> radiosReducidos, std::vector<int> radios) {
  auto r = std::make_shared<CajasReducidas>(e, factor, std::move(radiosReducidos));
  if (r->util()) return r;
  return cajas(std::move(e), std::move(radios));
}

}  // namespace travia::plataforma::nodos

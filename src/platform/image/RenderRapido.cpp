#include "platform/image/RenderRapido.h"

#include "platform/image/Almacenes.h"
#include "platform/image/AlmacenesRapidos.h"
#include "platform/image/LectorNV12.h"
#include "platform/image/Vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace travia::plataforma::rapido {

namespace fijo {

// A layer that meets the tile, with what the tile needs of it.
struct Activa {
  const CapaRapida* c;
  RegionPx z;  // its pixels on this tile
  // Scaled layers: per output column of z its input columns (clamped into
  // [t0, t1)), the vertically blended input row over [t0, t1], and whether
  // every column reads two pixels inside the buffer.
  int* cols = nullptr;
  u16* pesos = nullptr;
  int t0 = 0, t1 = 0;
  u16* tmp = nullptr;
  int filaTmp = kNinguna;  // the output row tmp was blended for
  u8* ceros = nullptr;
  bool colsDentro = false;
  // Layers the float nodes paint: this tile's part of it.
  Tesela flotante;
  u16 color[4] = {0, 0, 0, 0};
  // Scaled stacks: the input's layers that meet the input rows and columns
  // this tile reads, and the last two input rows built (each row's index,
  // or none), as consecutive output rows mostly read the same ones.
  Activa* hijos = nullptr;
  int nh = 0;
  // Builds one of those rows: the form (baseline or AVX2) of the tile, called
  // through a pointer so that inlining never meets a stack inside a stack.
  void (*construir)(Activa* act, int na, int y, int x, int n, u16* d) = nullptr;
  u16* entrada[2] = {nullptr, nullptr};
  int filaEntrada[2] = {kNinguna, kNinguna};
  static constexpr int kNinguna = -2147483647 - 1;
};

}  // namespace fijo

namespace {

using namespace fijo;

// Bilinear weights are w / 2^14: fine enough that the weight's rounding moves
// no value by more than a hundredth of a step.
constexpr int kBitsPeso = 14;
constexpr u32 kPesoUno = 1u << kBitsPeso;

int piso(double v) { return static_cast<int>(std::floor(std::clamp(v, -1e9, 1e9))); }

// The first of the two input pixels an output pixel reads, and the weight of
// the second: the same sums as the float scale, whose weights these round.
struct Paso {
  int i0;
  u32 w;
};

Paso paso(double a, double b, int k, bool cercano) {
  const double p = a * (k + 0.5) + b;
  if (cercano) return {piso(p), 0};
  const double u = p - 0.5;
  const int i0 = piso(u);
  // Below 1, so four times it fits a 16-bit factor.
  return {i0, std::min(static_cast<u32>(std::lround((u - i0) * kPesoUno)), kPesoUno - 1)};
}

template <class T>
T* pedir(Arena& a, std::size_t n) {
  return reinterpret_cast<T*>(a.pedir((n * sizeof(T) + sizeof(float) - 1) / sizeof(float)));
}


using ConstruirFila = void (*)(Activa* act, int na, int y, int x, int n, u16* d);
int activar(const PlanRapido& plan, int desde, int hasta, const RegionPx& r, Activa* act, Arena& a,
            ConstruirFila construir);

bool prepararEscala(Activa& A, Arena& a) {
  const CapaRapida& c = *A.c;
  const RegionPx& v = c.fuente.valida;
  if (v.vacia()) return false;
  const int n = A.z.ancho;
  // A vector's worth past the end, so the last step reads whole vectors.
  A.cols = pedir<int>(a, static_cast<std::size_t>(n) + 4);
  A.pesos = pedir<u16>(a, 4 * static_cast<std::size_t>(n) + 16);
  std::memset(A.cols + n, 0, 4 * sizeof(int));
  std::memset(A.pesos + 4 * n, 0, 16 * sizeof(u16));
  int c0 = 0, c1 = 0;
  for (int i = 0; i < n; ++i) {
    const Paso p = paso(c.ax, c.bx, A.z.x + i - c.ox, c.cercano);
    A.cols[i] = p.i0;
    for (int q = 0; q < 4; ++q) A.pesos[4 * i + q] = static_cast<u16>(p.w << 2);
    c0 = i == 0 ? p.i0 : std::min(c0, p.i0);
    c1 = i == 0 ? p.i0 : std::max(c1, p.i0);
  }
  A.colsDentro = c0 >= v.x && c1 + 1 < v.x + v.ancho;
  // Columns further out than one pixel beyond the buffer read two zeros, as
  // a column just past it does: no tile allocates more than the buffer.
  A.t0 = std::max(c0, v.x - 2);
  A.t1 = std::min(c1 + 1, v.x + v.ancho + 1);
  if (A.t1 <= A.t0) return false;
  for (int i = 0; i < n; ++i) A.cols[i] = std::clamp(A.cols[i], A.t0, A.t1 - 1) - A.t0;
  A.tmp = pedir<u16>(a, 4 * static_cast<std::size_t>(A.t1 - A.t0 + 1));
  A.ceros = pedir<u8>(a, 4 * static_cast<std::size_t>(A.t1 - A.t0 + 1));
  std::memset(A.ceros, 0, 4 * static_cast<std::size_t>(A.t1 - A.t0 + 1));
  return true;
}

// A scaled stack reads input columns [t0, t1] of the input rows its output
// rows on this tile name: its layers are made ready over that region.
bool prepararPila(Activa& A, const PlanRapido& plan, Arena& a, ConstruirFila construir) {
  if (!prepararEscala(A, a)) return false;
  const CapaRapida& c = *A.c;
  const Paso p0 = paso(c.ay, c.by, A.z.y - c.oy, c.cercano);
  const Paso p1 = paso(c.ay, c.by, A.z.y + A.z.alto - 1 - c.oy, c.cercano);
  const int j0 = std::min(p0.i0, p1.i0), j1 = std::max(p0.i0, p1.i0) + 1;
  const RegionPx r = RegionPx{A.t0, j0, A.t1 - A.t0 + 1, j1 - j0 + 1}.interseccion(c.fuente.valida);
  const int primera = static_cast<int>(&c - plan.capas) + 1;
  A.hijos = pedir<Activa>(a, static_cast<std::size_t>(c.hijos));
  A.nh = r.vacia() ? 0 : activar(plan, primera, primera + c.hijos, r, A.hijos, a, construir);
  A.construir = construir;
  for (u16*& e : A.entrada) e = pedir<u16>(a, 4 * static_cast<std::size_t>(A.t1 - A.t0 + 1));
  return true;
}

// The layers of [desde, hasta) that meet r, ready for its rows; returns how
// many were put in act.
int activar(const PlanRapido& plan, int desde, int hasta, const RegionPx& r, Activa* act, Arena& a,
            ConstruirFila construir) {
  int na = 0;
  for (int l = desde; l < hasta; l = plan.siguiente(l)) {
    Activa& A = *new (&act[na]) Activa{};
    A.c = &plan.capas[l];
    A.z = A.c->zona.interseccion(r);
    if (A.z.vacia()) continue;
    if (A.c->tipo == CapaRapida::Tipo::escala && !prepararEscala(A, a)) continue;
    if (A.c->tipo == CapaRapida::Tipo::escalaPila && !prepararPila(A, plan, a, construir)) continue;
    // A faded frame is converted apart first; a vector's worth of padding.
    if (A.c->tipo == CapaRapida::Tipo::copiaNV12) A.tmp = pedir<u16>(a, 4 * static_cast<std::size_t>(A.z.ancho) + 16);
    if (A.c->tipo == CapaRapida::Tipo::flotante) {
      const simd::SinDenormales sinDenormales;
      A.flotante = materializar(*A.c->nodo, {A.z.x - A.c->ox, A.z.y - A.c->oy, A.z.ancho, A.z.alto}, a);
    }
    for (int c = 0; c < 4; ++c) A.color[c] = static_cast<u16>(std::lround(A.c->color[c] * kUno));
    ++na;
  }
  return na;
}

// ------------------------------------------------------------ per-pixel loops

#pragma GCC diagnostic ignored "-Wpsabi"

// Puts (or blends) the m ≤ kPx pixels of s at d: a short last step through
// a padded copy.
template <class C, bool Poner>
inline void escribir(u16* d, int m, typename C::V s) {
  if (m == kPx<C>) return guardar<C>(d, Poner ? s : sobre<C>(s, cargar<C>(d)));
  Cola<C> cola;
  std::memcpy(cola.d, d, 8 * static_cast<std::size_t>(m));
  guardar<C>(cola.d, Poner ? s : sobre<C>(s, cargar<C>(cola.d)));
  std::memcpy(d, cola.d, 8 * static_cast<std::size_t>(m));
}

template <class C, bool Poner, bool Atenuar>
void copiaFila(const u8* __restrict b, u16* __restrict d, int n, u32 k) {
  using V = typename C::V;
  const V kv = difundir<C>(k);
  porVectores<C>(n, [&](int i, int m) {
    Cola<C> cola;
    const u8* p = b + 4 * i;
    if (m < kPx<C>) p = static_cast<const u8*>(std::memcpy(cola.b, p, 4 * static_cast<std::size_t>(m)));
    V s = cargarBytes<C>(p);
    if constexpr (Atenuar) s = C::mulhi(s, kv);
    escribir<C, Poner>(d + 4 * i, m, s);
  });
}

template <class C, bool Poner>
void rellenoFila(const u16 color[4], u16* __restrict d, int n) {
  using V = typename C::V;
  V s;
  for (int q = 0; q < static_cast<int>(sizeof(V) / 2); ++q) s[q] = color[q % 4];
  porVectores<C>(n, [&](int i, int m) { escribir<C, Poner>(d + 4 * i, m, s); });
}

// a + (b − a)·w over n4 lanes of two input rows, w = wb / 16384; equal rows
// give their value exactly. A missing row is the other with weight 0.
template <class C>
void vertical(const u8* __restrict a, const u8* __restrict b, u32 wb, u16* __restrict out, int n4) {
  using V = typename C::V;
  constexpr int L = static_cast<int>(sizeof(V) / 2);
  const V w = difundir<C>(wb << 2);
  int q = 0;
  for (; q + L <= n4; q += L) {
    const V x = cargarBytes<C>(a + q), y = cargarBytes<C>(b + q);
    guardar<C>(out + q, x - C::mulhi(x, w) + C::mulhi(y, w));
  }
  if (q < n4) {
    Cola<C> ca, cb;
    std::memcpy(ca.b, a + q, static_cast<std::size_t>(n4 - q));
    std::memcpy(cb.b, b + q, static_cast<std::size_t>(n4 - q));
    const V x = cargarBytes<C>(ca.b), y = cargarBytes<C>(cb.b);
    guardar<C>(ca.d, x - C::mulhi(x, w) + C::mulhi(y, w));
    std::memcpy(out + q, ca.d, 2 * static_cast<std::size_t>(n4 - q));
  }
}

// The same for two working rows (a missing one is transparent); saturating,
// as a working value may pass 1 by a little.
template <class C>
void verticalFilas(const u16* __restrict a, const u16* __restrict b, u32 wb, u16* __restrict out, int n4) {
  using V = typename C::V;
  constexpr int L = static_cast<int>(sizeof(V) / 2);
  const V w = difundir<C>(wb << 2);
  auto una = [&](const u16* pa, const u16* pb, u16* o) {
    const V x = pa != nullptr ? cargar<C>(pa) : V{}, y = pb != nullptr ? cargar<C>(pb) : V{};
    guardar<C>(o, C::sumaSat(x - C::mulhi(x, w), C::mulhi(y, w)));
  };
  int q = 0;
  for (; q + L <= n4; q += L) una(a != nullptr ? a + q : nullptr, b != nullptr ? b + q : nullptr, out + q);
  if (q < n4) {
    Cola<C> ca, cb, co;
    const std::size_t resto = 2 * static_cast<std::size_t>(n4 - q);
    if (a != nullptr) std::memcpy(ca.d, a + q, resto);
    if (b != nullptr) std::memcpy(cb.d, b + q, resto);
    una(a != nullptr ? ca.d : nullptr, b != nullptr ? cb.d : nullptr, co.d);
    std::memcpy(out + q, co.d, resto);
  }
}

// Per output pixel the two neighbours of the blended row, weighted by its
// column's weight (repeated in the pixel's four lanes of `pesos`).
template <class C, bool Poner, bool Atenuar>
void horizontal(const u16* __restrict tmp, const int* __restrict cols, const u16* __restrict pesos, u16* __restrict d,
                int n, u32 k) {
  using V = typename C::V;
  const V kv = difundir<C>(k);
  // The column tables run a whole vector past n (index 0, weight 0).
  porVectores<C>(n, [&](int i, int m) {
    V x, y;
    C::vecinos(tmp, cols + i, x, y);
    const V w = cargar<C>(pesos + 4 * i);
    V s = x - C::mulhi(x, w) + C::mulhi(y, w);
    if constexpr (Atenuar) s = C::mulhi(s, kv);
    escribir<C, Poner>(d + 4 * i, m, s);
  });
}

// Float working values to the working rows: clamped to 0…1 as a store would.
template <class C, bool Poner, bool Atenuar>
void desdeFlotantes(const float* __restrict f, u16* __restrict d, int n, u32 k) {
  using V = typename C::V;
  using VF = typename C::VF;
  const V kv = difundir<C>(k);
  porVectores<C>(n, [&](int i, int m) {
    VF v{};
    std::memcpy(&v, f + 4 * i, 16 * static_cast<std::size_t>(m));
    v = v > 0.0f ? v : VF{};  // NaN too
    v = v < 1.0f ? v : VF{} + 1.0f;
    // Through 32-bit integers, which the processor converts to directly.
    const typename C::VFI e = __builtin_convertvector(C::bgra(v) * static_cast<float>(kUno) + 0.5f, typename C::VFI);
    V s = __builtin_convertvector(e, V);
    if constexpr (Atenuar) s = C::mulhi(s, kv);
    escribir<C, Poner>(d + 4 * i, m, s);
  });
}

// ------------------------------------------------------------ one row

// Whether every one of n BGRA pixels has alpha 255.
bool alfaLleno(const u8* __restrict p, int n) {
  u32 y = ~0u;
  for (int i = 0; i < n; ++i) {
    u32 v;
    std::memcpy(&v, p + 4 * i, 4);
    y &= v;
  }
  return (y >> 24) == 255;
}

bool entradaOpaca(const Activa& A, int j);

// Whether the layer alone decides every pixel of the row segment [x, x + n).
// A buffer not promised opaque is looked at: a row whose alpha is full hides
// what lies under it all the same, and blending over it would give its own
// values exactly, so skipping what is under it changes no byte.
bool tapa(const Activa& A, int y, int x, int n) {
  const CapaRapida& c = *A.c;
  if (A.z.x > x || A.z.x + A.z.ancho < x + n || y < A.z.y || y >= A.z.y + A.z.alto) return false;
  const FuenteBGRA& f = c.fuente;
  switch (c.tipo) {
    case CapaRapida::Tipo::relleno: return A.color[3] >= kUno;
    case CapaRapida::Tipo::copiaNV12:
    case CapaRapida::Tipo::copia: return c.opacidad >= 65536 && (f.opaca || alfaLleno(f.en(A.z.x, y), A.z.ancho));
    case CapaRapida::Tipo::flotante: return false;
    case CapaRapida::Tipo::escalaPila: {
      // Blending two opaque rows or columns gives an opaque pixel exactly.
      if (c.opacidad < 65536 || !A.colsDentro) return false;
      const Paso p = paso(c.ay, c.by, y - c.oy, c.cercano);
      const RegionPx& v = f.valida;
      if (p.i0 < v.y || p.i0 + (p.w > 0 ? 1 : 0) >= v.y + v.alto) return false;
      return entradaOpaca(A, p.i0) && (p.w == 0 || entradaOpaca(A, p.i0 + 1));
    }
    case CapaRapida::Tipo::escala: {
      if (c.opacidad < 65536 || !A.colsDentro) return false;
      const int j0 = paso(c.ay, c.by, y - c.oy, c.cercano).i0;
      if (j0 < f.valida.y || j0 + 1 >= f.valida.y + f.valida.alto) return false;
      // Every column read lies in [t0, t1] here.
      return f.opaca ||
             (alfaLleno(f.en(A.t0, j0), A.t1 - A.t0 + 1) && alfaLleno(f.en(A.t0, j0 + 1), A.t1 - A.t0 + 1));
    }
  }
  return false;
}

// A part of a row that one kind of work makes: the bytes of layer `capa`'s
// buffer as they are, the working row of the layers up to `capa`, or nothing.
struct Trozo {
  enum class Tipo : std::uint8_t { bytes, fijo, nada };
  Tipo tipo;
  int capa;
  int desde, hasta;
};
// Every cut is an edge of a layer.
constexpr int kMaxTrozos = 2 * PlanRapido::kMaximo + 1;

// Whether layer l's pixels [desde, hasta) of row y are its buffer's bytes
// as they are: they hide all under them, or nothing is under them. A
// working row would give those bytes back exactly.
bool sonBytes(const Activa* act, int l, int y, int desde, int hasta) {
  const CapaRapida& c = *act[l].c;
  if (c.tipo != CapaRapida::Tipo::copia || c.opacidad < 65536) return false;
  if (c.fuente.opaca) return true;
  for (int k = 0; k < l; ++k) {
    const RegionPx& z = act[k].z;
    if (y >= z.y && y < z.y + z.alto && z.x < hasta && z.x + z.ancho > desde) {
      return alfaLleno(c.fuente.en(desde, y), hasta - desde);
    }
  }
  return true;
}

// Cuts the columns [desde, hasta) of row y by the top one of the first na
// layers showing there.
int trozos(const Activa* act, int na, int y, int desde, int hasta, Trozo* t) {
  if (desde >= hasta) return 0;
  for (int l = na - 1; l >= 0; --l) {
    const Activa& A = act[l];
    const int p = std::max(desde, A.z.x), q = std::min(hasta, A.z.x + A.z.ancho);
    if (y < A.z.y || y >= A.z.y + A.z.alto || p >= q) continue;
    int n = trozos(act, l, y, desde, p, t);
    t[n++] = {sonBytes(act, l, y, p, q) ? Trozo::Tipo::bytes : Trozo::Tipo::fijo, l, p, q};
    return n + trozos(act, l, y, q, hasta, t + n);
  }
  t[0] = {Trozo::Tipo::nada, -1, desde, hasta};
  return 1;
}

// Input row j of a scaled stack over its columns [t0, t1], built unless
// one of the two kept rows holds it; the other row asked for (`tambien`)
// is not the one given up.
template <class C>
const u16* filaDeEntrada(Activa& A, int j, int tambien) {
  for (int s = 0; s < 2; ++s)
    if (A.filaEntrada[s] == j) return A.entrada[s];
  const int s = A.filaEntrada[0] == tambien ? 1 : 0;
  A.construir(A.hijos, A.nh, j, A.t0, A.t1 - A.t0 + 1, A.entrada[s]);
  A.filaEntrada[s] = j;
  return A.entrada[s];
}

// Whether input row j of a scaled stack is opaque over the columns
// [t0, t1] its output reads.
bool entradaOpaca(const Activa& A, int j) {
  Trozo t[kMaxTrozos];
  const int nt = trozos(A.hijos, A.nh, j, A.t0, A.t1 + 1, t);
  for (int i = 0; i < nt; ++i) {
    const Trozo& z = t[i];
    if (z.tipo == Trozo::Tipo::nada) return false;
    const Activa& H = A.hijos[z.capa];
    const FuenteBGRA& f = H.c->fuente;
    if (z.tipo == Trozo::Tipo::bytes ? !(f.opaca || alfaLleno(f.en(z.desde, j), z.hasta - z.desde))
                                     : !tapa(H, j, z.desde, z.hasta - z.desde)) {
      return false;
    }
  }
  return true;
}

// The parts of input row j of a scaled stack over the columns [v0, v1) of
// [t0, t1] inside its input when each is a buffer's bytes as they are or
// nothing (the commonest input: a picture made of a few side by side, or
// wrapping around), which the blend of two rows then reads directly; -1
// when a part needs blending. No row (`hay` false) is nothing.
int partesDeEntrada(const Activa& A, int j, bool hay, int v0, int v1, Trozo* t) {
  if (!hay) {
    t[0] = {Trozo::Tipo::nada, -1, v0, v1};
    return 1;
  }
  const int nt = trozos(A.hijos, A.nh, j, v0, v1, t);
  for (int i = 0; i < nt; ++i)
    if (t[i].tipo == Trozo::Tipo::fijo) return -1;
  return nt;
}

// The blend of input rows i0 and i0 + 1 over [v0, v1) from their parts,
// each piece where both rows keep one part read where it lies. Lane by lane
// as it is, the blend gives the same values however the row is cut, and the
// values of working rows, which hold each byte b as b·128.
template <class C>
void verticalPorPartes(const Activa& A, const Paso& p, const Trozo* t0, const Trozo* t1, int v0, int v1) {
  auto bytes = [&](const Trozo& z, int x, int j) {
    return z.tipo == Trozo::Tipo::bytes ? A.hijos[z.capa].c->fuente.en(x, j) : A.ceros;
  };
  int i = 0, k = 0;
  for (int a = v0; a < v1;) {
    while (t0[i].hasta <= a) ++i;
    while (t1[k].hasta <= a) ++k;
    const int b = std::min(t0[i].hasta, t1[k].hasta);
    vertical<C>(bytes(t0[i], a, p.i0), bytes(t1[k], a, p.i0 + 1), p.w, A.tmp + 4 * (a - A.t0), 4 * (b - a));
    a = b;
  }
}

// Output columns i0 … i0 + n − 1 of a scaled layer from its blended row.
template <class C, bool Poner>
void horizontalDe(const Activa& A, u16* d, int i0, int n, u32 k) {
  if (k < 65536) return horizontal<C, Poner, true>(A.tmp, A.cols + i0, A.pesos + 4 * i0, d, n, k);
  return horizontal<C, Poner, false>(A.tmp, A.cols + i0, A.pesos + 4 * i0, d, n, k);
}

// Columns [desde, hasta) of the layer, inside its pixels on the tile, into
// the working row whose first pixel is column x.
template <class C, bool Poner>
void dibujar(Activa& A, int y, u16* fila, int x, int desde, int hasta) {
  const CapaRapida& c = *A.c;
  const int n = hasta - desde;
  const int i0 = desde - A.z.x;  // into the layer's per-column tables
  u16* d = fila + 4 * static_cast<std::size_t>(desde - x);
  const u32 k = std::min<u32>(c.opacidad, 65536);
  const bool atenuar = k < 65536;
  switch (c.tipo) {
    case CapaRapida::Tipo::relleno: return rellenoFila<C, Poner>(A.color, d, n);
    case CapaRapida::Tipo::copia: {
      const u8* b = c.fuente.en(desde, y);
      if (atenuar) return copiaFila<C, Poner, true>(b, d, n, k);
      return copiaFila<C, Poner, false>(b, d, n, k);
    }
    case CapaRapida::Tipo::copiaNV12: {
      // Opaque: over anything it gives its own values, so only a fade blends.
      if (!atenuar) return filaNV12(c, y, desde, n, d, std::is_same_v<C, Ancho>);
      filaNV12(c, y, desde, n, A.tmp, std::is_same_v<C, Ancho>);
      const typename C::V kv = difundir<C>(k);
      return porVectores<C>(n, [&](int i, int m) { escribir<C, Poner>(d + 4 * i, m, C::mulhi(cargar<C>(A.tmp + 4 * i), kv)); });
    }
    case CapaRapida::Tipo::flotante: {
      const float* f = A.flotante.fila(y - A.z.y) + 4 * static_cast<std::size_t>(i0);
      if (atenuar) return desdeFlotantes<C, Poner, true>(f, d, n, k);
      return desdeFlotantes<C, Poner, false>(f, d, n, k);
    }
    case CapaRapida::Tipo::escala: {
      const FuenteBGRA& f = c.fuente;
      const Paso p = paso(c.ay, c.by, y - c.oy, c.cercano);
      const bool hay0 = p.i0 >= f.valida.y && p.i0 < f.valida.y + f.valida.alto;
      const bool hay1 = p.i0 + 1 >= f.valida.y && p.i0 + 1 < f.valida.y + f.valida.alto;
      // Nothing read here: a transparent layer changes nothing.
      if (!hay0 && !hay1) return;
      const int m = A.t1 - A.t0 + 1;
      const int v0 = std::max(A.t0, f.valida.x), v1 = std::min(A.t0 + m, f.valida.x + f.valida.ancho);
      if (A.filaTmp != y) {
        std::memset(A.tmp, 0, sizeof(u16) * 4 * static_cast<std::size_t>(m));
        if (v1 > v0) {
          // A row outside the buffer reads as transparent.
          const u8* a = hay0 ? f.en(v0, p.i0) : A.ceros;
          const u8* b = hay1 ? f.en(v0, p.i0 + 1) : A.ceros;
          vertical<C>(a, b, p.w, A.tmp + 4 * (v0 - A.t0), 4 * (v1 - v0));
        }
        A.filaTmp = y;
      }
      return horizontalDe<C, Poner>(A, d, i0, n, k);
    }
    case CapaRapida::Tipo::escalaPila: {
      const RegionPx& v = c.fuente.valida;
      const Paso p = paso(c.ay, c.by, y - c.oy, c.cercano);
      const bool hay0 = p.i0 >= v.y && p.i0 < v.y + v.alto;
      // A second row of weight 0 changes nothing: not built.
      const bool hay1 = p.w > 0 && p.i0 + 1 >= v.y && p.i0 + 1 < v.y + v.alto;
      if (!hay0 && !hay1) return;
      const int m = A.t1 - A.t0 + 1;
      const int v0 = std::max(A.t0, v.x), v1 = std::min(A.t0 + m, v.x + v.ancho);
      if (A.filaTmp == y) return horizontalDe<C, Poner>(A, d, i0, n, k);
      A.filaTmp = y;
      Trozo t0[kMaxTrozos], t1[kMaxTrozos];
      const int n0 = v1 > v0 ? partesDeEntrada(A, p.i0, hay0, v0, v1, t0) : 0;
      const int n1 = v1 > v0 ? partesDeEntrada(A, p.i0 + 1, hay1, v0, v1, t1) : 0;
      if (n0 >= 0 && n1 >= 0) {
        // Nothing outside the input.
        std::memset(A.tmp, 0, sizeof(u16) * 4 * static_cast<std::size_t>(m));
        verticalPorPartes<C>(A, p, t0, t1, v0, v1);
      } else {
        const u16* a = hay0 ? filaDeEntrada<C>(A, p.i0, hay1 ? p.i0 + 1 : Activa::kNinguna) : nullptr;
        const u16* b = hay1 ? filaDeEntrada<C>(A, p.i0 + 1, hay0 ? p.i0 : Activa::kNinguna) : nullptr;
        verticalFilas<C>(a, b, p.w, A.tmp, 4 * (A.t1 - A.t0 + 1));
      }
      return horizontalDe<C, Poner>(A, d, i0, n, k);
    }
  }
}

// Row y of the first na layers over the columns [x, x + n) into d.
template <class C>
void fila(Activa* act, int na, int y, int x, int n, u16* d) {
  int inicio = -1;
  for (int l = na - 1; l >= 0 && inicio < 0; --l)
    if (tapa(act[l], y, x, n)) inicio = l;
  if (inicio < 0) {
    std::memset(d, 0, sizeof(u16) * 4 * static_cast<std::size_t>(n));
  } else {
    dibujar<C, true>(act[inicio], y, d, x, x, x + n);
  }
  for (int l = inicio + 1; l < na; ++l) {
    const Activa& A = act[l];
    const int desde = std::max(x, A.z.x), hasta = std::min(x + n, A.z.x + A.z.ancho);
    if (y >= A.z.y && y < A.z.y + A.z.alto && desde < hasta) dibujar<C, false>(act[l], y, d, x, desde, hasta);
  }
}

// Row y over the columns [x, x + n) as BGRA bytes at o: a buffer shown
// as it is is copied, and only the rest goes through the working row w.
// Returns o, or with `prestados` the buffer's own bytes when one buffer
// makes the whole row.
template <class C>
const u8* filaBGRA(Activa* act, int na, int y, int x, int n, u16* w, u8* o, bool prestados = false) {
  Trozo t[kMaxTrozos];
  const int nt = trozos(act, na, y, x, x + n, t);
  if (prestados && nt == 1 && t[0].tipo == Trozo::Tipo::bytes) return act[t[0].capa].c->fuente.en(x, y);
  for (int i = 0; i < nt; ++i) {
    const Trozo& z = t[i];
    const std::size_t m = static_cast<std::size_t>(z.hasta - z.desde), d = static_cast<std::size_t>(z.desde - x);
    switch (z.tipo) {
      case Trozo::Tipo::bytes: std::memcpy(o + 4 * d, act[z.capa].c->fuente.en(z.desde, y), 4 * m); break;
      case Trozo::Tipo::nada: std::memset(o + 4 * d, 0, 4 * m); break;
      case Trozo::Tipo::fijo:
        fila<C>(act, z.capa + 1, y, z.desde, static_cast<int>(m), w + 4 * d);
        guardarBGRA<C>(w + 4 * d, o + 4 * d, static_cast<int>(m));
        break;
    }
  }
  return o;
}

template <class C>
void teselaCon(const PlanRapido& plan, BufferPixeles& b, BufferPixeles* nv12, int x, int tw, int fila0, int th,
               bool avx2, Arena& a) {
  const int h = b.alto();
  const RegionPx r{x, h - (fila0 + th), tw, th};
  Rebobinar rb(a);
  Activa act[PlanRapido::kMaximo];
  const int na = activar(plan, 0, plan.n, r, act, a, &C::filaHijos);
  u16* filas[2] = {pedir<u16>(a, 4 * static_cast<std::size_t>(tw)), pedir<u16>(a, 4 * static_cast<std::size_t>(tw))};
  // Buffer row fila0 + k is engine row h − 1 − fila0 − k.
  if (b.formato() == FormatoPixel::bgra && nv12 == nullptr) {
    for (int k = 0; k < th; ++k) {
      filaBGRA<C>(act, na, h - 1 - fila0 - k, x, tw, filas[0], b.plano(0) + (fila0 + k) * b.paso(0) + 4 * x);
    }
    return;
  }
  if (b.formato() == FormatoPixel::bgra) {
    // Each pair of rows made in a copy of its own that stays in the
    // first-level cache (or read where a buffer shows whole rows), then
    // converted and written past the cache in one pass: the frame is not
    // read again here, so its lines need not be fetched first.
    u8* bytes[2] = {pedir<u8>(a, 4 * static_cast<std::size_t>(tw)), pedir<u8>(a, 4 * static_cast<std::size_t>(tw))};
    for (int k = 0; k < th; k += 2) {
      const bool dos = k + 1 < th;
      const u8* f0 = filaBGRA<C>(act, na, h - 1 - fila0 - k, x, tw, filas[0], bytes[0], true);
      const u8* f1 = dos ? filaBGRA<C>(act, na, h - 2 - fila0 - k, x, tw, filas[0], bytes[1], true) : nullptr;
      u8* d0 = b.plano(0) + (fila0 + k) * b.paso(0) + 4 * x;
      u8* y0 = nv12->plano(0) + (fila0 + k) * nv12->paso(0) + x;
      almacen::filasBGRAaNV12(f0, f1, y0, dos ? y0 + nv12->paso(0) : nullptr,
                              nv12->plano(1) + (fila0 + k) / 2 * nv12->paso(1) + x, tw, avx2, d0,
                              dos ? d0 + b.paso(0) : nullptr);
    }
    almacen::terminarSinCache();
    return;
  }
  for (int k = 0; k < th; k += 2) {
    const bool dos = k + 1 < th;
    fila<C>(act, na, h - 1 - fila0 - k, x, tw, filas[0]);
    if (dos) fila<C>(act, na, h - 2 - fila0 - k, x, tw, filas[1]);
    u8* y0 = b.plano(0) + (fila0 + k) * b.paso(0) + x;
    lumaFila<C>(filas[0], y0, tw);
    if (dos) lumaFila<C>(filas[1], y0 + b.paso(0), tw);
    cromaFilas<C>(filas[0], dos ? filas[1] : filas[0], b.plano(1) + (fila0 + k) / 2 * b.paso(1) + x, tw);
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Everything it calls is inlined into it, so every loop is compiled for AVX2.
__attribute__((target("avx2"), flatten)) void teselaAncha(const PlanRapido& plan, BufferPixeles& b,
                                                          BufferPixeles* nv12, int x, int tw, int fila0, int th,
                                                          Arena& a) {
  teselaCon<Ancho>(plan, b, nv12, x, tw, fila0, th, true, a);
}
#endif

}  // namespace

void fijo::Base::filaHijos(Activa* act, int na, int y, int x, int n, u16* d) { fila<Base>(act, na, y, x, n, d); }
#if defined(__x86_64__) || defined(__i386__)
void fijo::Ancho::filaHijos(Activa* act, int na, int y, int x, int n, u16* d) { fila<Ancho>(act, na, y, x, n, d); }
#endif

bool hayAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool si = __builtin_cpu_supports("avx2");
  return si;
#else
  return false;
#endif
}

void tesela(const PlanRapido& plan, BufferPixeles& buffer, BufferPixeles* nv12, int x, int ancho, int fila0, int alto,
            bool avx2, Arena& a) {
#if defined(__x86_64__) || defined(__i386__)
  if (avx2 && hayAvx2()) return teselaAncha(plan, buffer, nv12, x, ancho, fila0, alto, a);
#endif
  teselaCon<Base>(plan, buffer, nv12, x, ancho, fila0, alto, false, a);
}

}  // namespace travia::plataforma::rapido

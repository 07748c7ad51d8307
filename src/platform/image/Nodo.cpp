/*
 * Turns image nodes into float RGBA pixels for whatever region is asked. Painting clips the region
 * to the pixels the node's extent touches, shifts the destination tile to that part and has the
 * node fill or blend it there; plain painting zeroes the rest, source-over leaves it alone.
 * Scratch tiles come from a bump arena, so code that materializes one keeps a Rebobinar alive
 * around it, and the tile's contents last only until that rewind.
 */
#include "platform/image/Nodo.h"

#include "platform/image/PlanRapido.h"
#include "platform/image/Vector.h"
#include "platform/video/MemoriaSinHerencia.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace travia::plataforma {

namespace {
// Far beyond any buffer, yet sums of two stay in int range.
constexpr double kLimite = 1 << 29;

// The clamp comes before the cast because converting a double outside int's range is undefined
// behaviour.
int aEntero(double v) { return static_cast<int>(std::clamp(v, -kLimite, kLimite)); }
}  // namespace

// Regions that only touch do not meet: x 0 to 4 against 4 to 8 gives x0 = x1 = 4 and the all-zero
// region.
RegionPx RegionPx::interseccion(const RegionPx& o) const {
  const int x0 = std::max(x, o.x), y0 = std::max(y, o.y);
  const int x1 = std::min(x + ancho, o.x + o.ancho), y1 = std::min(y + alto, o.y + o.alto);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

RegionPx cobertura(const Rect& r) {
  if (r.esVacio()) return {};
  const int x0 = aEntero(std::floor(r.minX())), y0 = aEntero(std::floor(r.minY()));
  const int x1 = aEntero(std::ceil(r.maxX())), y1 = aEntero(std::ceil(r.maxY()));
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

// Edges round inwards: x from 0.2 to 2.5 gives pixel 1 alone, where cobertura gives 0, 1 and 2.
// From 0.2 to 0.9 the rounded edges cross and the result is empty.
RegionPx interior(const Rect& r) {
  if (r.esVacio()) return {};
  const int x0 = aEntero(std::ceil(r.minX())), y0 = aEntero(std::ceil(r.minY()));
  const int x1 = aEntero(std::floor(r.maxX())), y1 = aEntero(std::floor(r.maxY()));
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

void Arena::Liberar::operator()(float* p) const { liberarSinHerencia(p, bytes); }

Arena& Arena::delHilo() {
  thread_local Arena arena;
  return arena;
}

// Takes the next free floats of the current block, moving on to later blocks and finally to a new
// one. The contents are not cleared, so callers write before they read.
float* Arena::pedir(std::size_t floats) {
  // Whole cache lines, so neighbouring scratch never shares one across stages.
  floats = (floats + 15) / 16 * 16;
  while (actual_ < bloques_.size()) {
    Bloque& b = bloques_[actual_];
    if (b.tamano - usado_ >= floats) {
      float* p = b.datos.get() + usado_;
      usado_ += floats;
      return p;
    }
    // The tail left here stays unused until a rewind. Later blocks hold nothing live, since
    // requests only move forward, so they restart at zero.
    ++actual_;
    usado_ = 0;
  }
  const std::size_t tamano = std::max<std::size_t>(floats, std::size_t{1} << 20);
  const std::size_t bytes = tamano * sizeof(float);
  // Page aligned, so on whole cache lines.
  auto* memoria = static_cast<float*>(reservarSinHerencia(bytes));
  if (memoria == nullptr) throw std::bad_alloc();
  // The deleter carries the byte count because the release needs it. Growing the vector moves the
  // owners, not the memory, so pointers already handed out stay valid.
  bloques_.push_back({std::unique_ptr<float[], Liberar>(memoria, Liberar{bytes}), tamano});
  actual_ = bloques_.size() - 1;
  usado_ = floats;
  return bloques_.back().datos.get();
}

void limpiar(const RegionPx& r, const Tesela& t) {
  for (int j = 0; j < r.alto; ++j) std::memset(t.fila(j), 0, sizeof(float) * 4 * r.ancho);
}

void sobreFila(const float* __restrict src, float* __restrict dst, int n) {
  for (int i = 0; i < n; ++i) simd::guardar(dst + 4 * i, simd::sobre(simd::cargar(src + 4 * i), simd::cargar(dst + 4 * i)));
}

void Nodo::componerSobre(const RegionPx& r, const Tesela& t, Arena& a) const {
  Rebobinar rb(a);
  Tesela s = materializar(*this, r, a);
  for (int j = 0; j < r.alto; ++j) sobreFila(s.fila(j), t.fila(j), r.ancho);
}

bool Nodo::planRapido(PlanRapido& plan, const ContextoPlan& c) const {
  FuenteBGRA f;
  if (!fuenteBGRA(f)) return agregarFlotante(plan, *this, c);
  f.dx += c.dx;
  f.dy += c.dy;
  // The valid area moves with the pixels before it is cropped, as the crop is in the shifted
  // coordinates.
  f.valida = RegionPx{f.valida.x + c.dx, f.valida.y + c.dy, f.valida.ancho, f.valida.alto}.interseccion(c.recorte);
  CapaRapida capa;
  capa.tipo = CapaRapida::Tipo::copia;
  capa.zona = f.valida;
  capa.fuente = f;
  capa.opacidad = opacidadFija(c.opacidad);
  return plan.agregar(capa);
}

namespace {
// `dentro` must lie inside `r`, or the unsigned offsets wrap. With r at (10, 20) and dentro at
// (12, 21) the start moves one row and 8 floats.
Tesela desplazada(const Tesela& t, const RegionPx& r, const RegionPx& dentro) {
  return {t.datos + static_cast<std::size_t>(dentro.y - r.y) * t.paso + 4 * static_cast<std::size_t>(dentro.x - r.x),
          t.paso};
}
}  // namespace

void pintar(const Nodo& n, const RegionPx& r, const Tesela& t, Arena& a) {
  const RegionPx dentro = r.interseccion(cobertura(n.extension()));
  if (dentro.vacia()) {
    limpiar(r, t);
    return;
  }
  if (dentro != r) {
    // Clear only the margins around the part the node covers.
    for (int j = 0; j < r.alto; ++j) {
      float* fila = t.fila(j);
      const int y = r.y + j;
      if (y < dentro.y || y >= dentro.y + dentro.alto) {
        std::memset(fila, 0, sizeof(float) * 4 * r.ancho);
        continue;
      }
      std::memset(fila, 0, sizeof(float) * 4 * (dentro.x - r.x));
      // First pixel past the covered part, counted from the row's start: r.x = 0, dentro.x = 3 and
      // width 4 give 7, so a row of 10 clears 3 pixels on each side.
      const int fin = dentro.x - r.x + dentro.ancho;
      std::memset(fila + 4 * fin, 0, sizeof(float) * 4 * (r.ancho - fin));
    }
  }
  n.generar(dentro, desplazada(t, r, dentro), a);
}

void pintarSobre(const Nodo& n, const RegionPx& r, const Tesela& t, Arena& a) {
  const RegionPx dentro = r.interseccion(cobertura(n.extension()));
  if (dentro.vacia()) return;
  n.componerSobre(dentro, desplazada(t, r, dentro), a);
}

Tesela materializar(const Nodo& n, const RegionPx& r, Arena& a) {
  const std::size_t paso = 4 * static_cast<std::size_t>(r.ancho);
  Tesela t{a.pedir(paso * r.alto), paso};
  pintar(n, r, t, a);
  return t;
}

}  // namespace travia::plataforma

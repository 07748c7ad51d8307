#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/image/Geometria.h"

namespace travia::plataforma {

// Integer pixel region; pixel (x, y) covers [x, x+1) × [y, y+1), y upwards.
struct RegionPx {
  int x = 0, y = 0, ancho = 0, alto = 0;
  bool vacia() const { return ancho <= 0 || alto <= 0; }
  RegionPx interseccion(const RegionPx& o) const;
  bool contiene(const RegionPx& o) const {
    return o.x >= x && o.y >= y && o.x + o.ancho <= x + ancho && o.y + o.alto <= y + alto;
  }
  bool operator==(const RegionPx&) const = default;
};

// Pixels touched by a rectangle (outward rounding), bounded so infinite
// extents stay in int range.
RegionPx cobertura(const Rect& r);
// Pixels whose whole area lies inside the rectangle.
RegionPx interior(const Rect& r);

// Per-worker scratch memory: a bump allocator whose blocks are kept between
// frames, so a warm render allocates nothing.
class Arena {
 public:
  struct Marca {
    std::size_t bloque, usado;
  };
  static Arena& delHilo();
  float* pedir(std::size_t floats);
  Marca marca() const { return {actual_, usado_}; }
  void volver(Marca m) {
    actual_ = m.bloque;
    usado_ = m.usado;
  }

 private:
  // Blocks live in memory a child process does not inherit
  // (MemoriaSinHerencia.h): they are rewritten every frame.
  struct Liberar {
    std::size_t bytes = 0;
    void operator()(float* p) const;
  };
  struct Bloque {
    std::unique_ptr<float[], Liberar> datos;
    std::size_t tamano;
  };
  std::vector<Bloque> bloques_;
  std::size_t actual_ = 0;
  std::size_t usado_ = 0;
};

// Restores the arena when a stage is done with its scratch.
class Rebobinar {
 public:
  explicit Rebobinar(Arena& a) : arena_(a), marca_(a.marca()) {}
  ~Rebobinar() { arena_.volver(marca_); }
  Rebobinar(const Rebobinar&) = delete;
  Rebobinar& operator=(const Rebobinar&) = delete;

 private:
  Arena& arena_;
  Arena::Marca marca_;
};

// A float RGBA tile: row j holds pixels of y = region.y + j; `paso` in floats.
struct Tesela {
  float* datos = nullptr;
  std::size_t paso = 0;
  float* fila(int j) const { return datos + static_cast<std::size_t>(j) * paso; }
};

// BGRA bytes a region reads unchanged: row j of the region (y = region.y + j)
// starts at fila0 + j·paso.
struct BytesBGRA {
  const std::uint8_t* fila0;
  std::ptrdiff_t paso;
};

struct PlanRapido;
struct ContextoPlan;
struct FuenteBGRA;

// One node of an image recipe. Every node computes any integer region of
// itself on demand; the renderer asks only for regions that meet its extent.
class Nodo {
 public:
  explicit Nodo(const Rect& extension) : extension_(extension) {}
  virtual ~Nodo() = default;
  const Rect& extension() const { return extension_; }

  // Writes every pixel of `r` (which lies within cobertura(extension())).
  virtual void generar(const RegionPx& r, const Tesela& t, Arena& a) const = 0;
  // Source-over of this node onto what `t` already holds. Nodes that can
  // read and blend in one pass override it.
  virtual void componerSobre(const RegionPx& r, const Tesela& t, Arena& a) const;
  // True when every pixel of `r` is certainly fully opaque.
  virtual bool opacoEn(const RegionPx&) const { return false; }
  // For an image that repeats its edge pixels without end: the finite
  // rectangle whose edges repeat (outside it, rows and columns are copies).
  virtual std::optional<Rect> bordeRepetido() const { return std::nullopt; }
  // When every pixel of `r` is a pixel of a BGRA buffer that reaches the
  // output untouched, those bytes: the byte-to-float-to-byte round trip
  // gives them back exactly, so a renderer may copy them instead.
  virtual std::optional<BytesBGRA> bytesBGRA(const RegionPx&) const { return std::nullopt; }
  // The fixed-point renderer's view of the node: appends its layers, bottom
  // first, as drawn under `c` (false only when the plan is full). By default
  // a node showing a BGRA buffer is a copy of it, any other one a layer the
  // float nodes paint.
  virtual bool planRapido(PlanRapido& plan, const ContextoPlan& c) const;
  // When the node shows a BGRA buffer as it is (possibly shifted and
  // cropped): where and how.
  virtual bool fuenteBGRA(FuenteBGRA&) const { return false; }

 private:
  Rect extension_;
};

// Writes every pixel of r: zero where the node's extent does not reach.
void pintar(const Nodo& n, const RegionPx& r, const Tesela& t, Arena& a);
// Source-over onto t, touching only where the node's extent reaches.
void pintarSobre(const Nodo& n, const RegionPx& r, const Tesela& t, Arena& a);
// A fresh scratch tile of r painted with n.
Tesela materializar(const Nodo& n, const RegionPx& r, Arena& a);
void limpiar(const RegionPx& r, const Tesela& t);
// dst = src + dst·(1 − src.a) over n pixels.
void sobreFila(const float* src, float* dst, int n);

}  // namespace travia::plataforma

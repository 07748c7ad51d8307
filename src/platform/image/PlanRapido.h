#pragma once

// The fixed-point form of the recipes a canvas draws every frame: a stack of
// layers (solid fills, BGRA buffers at integer offsets, axis-aligned scaled
// buffers), each clipped to a rectangle and optionally faded, composited
// source-over. A recipe that has this form renders through it; any other
// goes through the float nodes.
//
// A layer can itself be a scaled stack (a nested scene, a picture made of
// several buffers): its input layers follow it in the plan, and each tile
// builds the input rows its rows read with the same fixed-point code.

#include <cstddef>
#include <cstdint>

#include "platform/image/Nodo.h"

namespace travia::plataforma {
class BufferPixeles;
}

namespace travia::plataforma {

// A BGRA buffer as it reaches the output: output pixel (x, y) shows source
// pixel (x − dx, y − dy) inside `valida` and nothing outside it.
struct FuenteBGRA {
  const std::uint8_t* px = nullptr;  // buffer row 0 is the top row
  std::size_t paso = 0;
  int alto = 0;
  int dx = 0, dy = 0;
  RegionPx valida;  // output coordinates
  bool opaca = false;
  // Byte of output pixel (x, y), which must lie in `valida`.
  const std::uint8_t* en(int x, int y) const {
    return px + static_cast<std::size_t>(alto - 1 - (y - dy)) * paso + 4 * static_cast<std::size_t>(x - dx);
  }
};

struct CapaRapida {
  // flotante: a node with no fixed-point form, painted by the float nodes
  // tile by tile and blended like any other layer. escalaPila: a stack of
  // layers scaled along the axes as a buffer would be. copiaNV12: an NV12
  // frame placed like a copy (scaled, it is the one layer of a scaled stack).
  enum class Tipo : std::uint8_t { relleno, copia, escala, flotante, escalaPila, copiaNV12 };
  Tipo tipo = Tipo::relleno;
  // The output pixels the layer may change.
  RegionPx zona;
  // 65536 × the opacity; 65536 = none.
  std::uint32_t opacidad = 65536;
  // relleno: premultiplied B, G, R, A in 0…1 (already faded).
  float color[4] = {0, 0, 0, 0};
  // copia and escala: the buffer, in the coordinates of the copy or of the
  // scale's input; escalaPila: only `valida`, where its input may show;
  // copiaNV12: all but the bytes, which are `nv12`'s.
  FuenteBGRA fuente;
  const BufferPixeles* nv12 = nullptr;
  // escala and escalaPila: the input coordinate of an output pixel centre is
  // a·(x + 0.5) + b on each axis, with the output shifted by (ox, oy) afterwards; flotante:
  // the node, shifted by (ox, oy).
  double ax = 1, bx = 0, ay = 1, by = 0;
  int ox = 0, oy = 0;
  bool cercano = false;
  const Nodo* nodo = nullptr;
  // escalaPila: how many of the plan's next layers (theirs included) make
  // its input, in the input's coordinates.
  int hijos = 0;
};

struct PlanRapido {
  static constexpr int kMaximo = 64;
  CapaRapida capas[kMaximo];
  int n = 0;
  bool agregar(const CapaRapida& c) {
    if (c.zona.vacia()) return true;
    if (n == kMaximo) return false;
    capas[n++] = c;
    return true;
  }
  // The layer after `l` and after the stack it scales.
  int siguiente(int l) const { return l + 1 + capas[l].hijos; }
};

inline std::uint32_t opacidadFija(float k) {
  if (!(k < 1)) return 65536;
  if (!(k > 0)) return 0;
  return static_cast<std::uint32_t>(k * 65536.0f + 0.5f);
}

// What the nodes above ask of a node's layers: where they may draw, the
// integer shift applied after them and the opacity they are faded by.
struct ContextoPlan {
  RegionPx recorte;
  int dx = 0, dy = 0;
  float opacidad = 1;
};

inline bool agregarFlotante(PlanRapido& plan, const Nodo& n, const ContextoPlan& c) {
  CapaRapida capa;
  capa.tipo = CapaRapida::Tipo::flotante;
  const RegionPx e = cobertura(n.extension());
  capa.zona = RegionPx{e.x + c.dx, e.y + c.dy, e.ancho, e.alto}.interseccion(c.recorte);
  capa.opacidad = opacidadFija(c.opacidad);
  capa.ox = c.dx;
  capa.oy = c.dy;
  capa.nodo = &n;
  return plan.agregar(capa);
}

}  // namespace travia::plataforma

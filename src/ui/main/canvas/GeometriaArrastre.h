#pragma once

#include <optional>

#include "foundation/Punto.h"
#include "foundation/Tamano.h"

namespace travia {

// What a canvas drag started from, in canvas pixels (top-left origin, y down).
// Thread: plain value.
struct InicioArrastre {
  Punto inicio;      // the mouse-down point
  Punto posicion;    // the item's position then
  Tamano escala;     // its scale then (a mirrored axis is negative)
  std::optional<int> esquina;  // 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left; none for a move
  Tamano tamano;     // its cropped size then
};

// Where a drag puts the item.
// Thread: plain value.
struct ResultadoArrastre {
  Punto posicion;
  Tamano escala;
  bool operator==(const ResultadoArrastre&) const = default;
};

// The drag rules, apart from any widget so they can be checked by value.
// A corner resizes (uniformly unless `independiente`, never below 0.02 of
// the size, a mirrored axis keeping its sign) while the opposite corner of an
// unrotated item stays put; anything else moves, snapping the item's
// top-left and extent to the canvas edges and centre within `radio` pixels,
// a later snap of an axis winning over an earlier one.
ResultadoArrastre arrastrar(const InicioArrastre& a, Punto p, bool independiente, Tamano lienzo, double radio);

// The biggest rectangle of the canvas's shape centred in an area, and the
// scale between canvas pixels and area points.
// Thread: plain value.
struct EncajeLienzo {
  double x = 0, y = 0, ancho = 0, alto = 0;
  double escala = 1;
  Punto aLienzo(Punto vista) const { return {(vista.x - x) / escala, (vista.y - y) / escala}; }
  Punto aVista(Punto lienzo) const { return {x + lienzo.x * escala, y + lienzo.y * escala}; }
  // The pick radius of handles and snaps: 10 points in canvas pixels.
  double radio() const { return 10.0 / escala; }
};
EncajeLienzo encajeLienzo(Tamano area, Tamano lienzo);

}  // namespace travia

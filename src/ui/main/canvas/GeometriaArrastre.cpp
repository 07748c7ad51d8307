/*
 * Turns a drag into an item's new position and scale, and fits a canvas into a view. A drag is
 * computed from its starting values and the current pointer, so rounding does not build up between
 * mouse moves.
 */
#include "ui/main/canvas/GeometriaArrastre.h"

#include <algorithm>
#include <cmath>

namespace travia {

namespace {

constexpr double escalaMinima = 0.02;

double ajustar(double v, double lienzo, double extension, double radio) {
  // In this order on purpose: when two apply, the later one wins.
  if (std::abs(v) < radio) v = 0;
  // Each test sees what the previous one left. With a canvas of 1280, an extent of 200 and a
  // radius of 20, 1070 becomes 1080, while 1060 is exactly 20 away and stays.
  if (std::abs(v - (lienzo - extension)) < radio) v = lienzo - extension;
  if (std::abs(v - (lienzo - extension) / 2) < radio) v = (lienzo - extension) / 2;
  return v;
}

double escalaNueva(double antes, double factor) {
  // A factor of zero or less, from dragging past the opposite side, ends at the minimum.
  const double magnitud = std::max(std::abs(antes) * factor, escalaMinima);
  return std::signbit(antes) ? -magnitud : magnitud;
}

}  // namespace

ResultadoArrastre arrastrar(const InicioArrastre& a, Punto p, bool independiente, Tamano lienzo, double radio) {
  const double dx = p.x - a.inicio.x;
  const double dy = p.y - a.inicio.y;
  const double w = a.tamano.ancho * std::abs(a.escala.ancho);
  const double h = a.tamano.alto * std::abs(a.escala.alto);
  // A zero size or scale has no factor to grow from, so it can only move.
  if (a.esquina && w > 0 && h > 0) {
    const int e = *a.esquina;
    const bool derecha = e == 1 || e == 2;
    const bool abajo = e == 2 || e == 3;
    double fx = (derecha ? w + dx : w - dx) / w;
    double fy = (abajo ? h + dy : h - dy) / h;
    // The larger factor wins: 1.5 and 1.1 give 1.5 on both axes.
    if (!independiente) fx = fy = std::max(fx, fy);
    ResultadoArrastre r{a.posicion, {escalaNueva(a.escala.ancho, fx), escalaNueva(a.escala.alto, fy)}};
    if (!derecha) r.posicion.x = a.posicion.x + (1 - fx) * w;
    if (!abajo) r.posicion.y = a.posicion.y + (1 - fy) * h;
    return r;
  }
  return {{ajustar(a.posicion.x + dx, lienzo.ancho, w, radio), ajustar(a.posicion.y + dy, lienzo.alto, h, radio)},
          a.escala};
}

EncajeLienzo encajeLienzo(Tamano area, Tamano lienzo) {
  if (!(lienzo.ancho > 0 && lienzo.alto > 0)) return {0, 0, area.ancho, area.alto, 1};
  const double k = std::min(area.ancho / lienzo.ancho, area.alto / lienzo.alto);
  // An empty area would give scale 0, by which aLienzo and radio divide.
  if (!(k > 0)) return {0, 0, area.ancho, area.alto, 1};
  const double ancho = lienzo.ancho * k;
  const double alto = lienzo.alto * k;
  return {(area.ancho - ancho) * 0.5, (area.alto - alto) * 0.5, ancho, alto, k};
}

}  // namespace travia

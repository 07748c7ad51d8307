/*
 * Rectangle and affine arithmetic that stays defined for empty and unbounded input. Results are
 * mostly built through desdeLimites, which turns inverted or NaN bounds into the empty rectangle,
 * so the operations need not check their own outcome.
 */
#include "platform/image/Geometria.h"

#include <algorithm>

namespace travia::plataforma {

namespace {
constexpr double kInf = std::numeric_limits<double>::infinity();
}

Rect::Rect(double x, double y, double ancho, double alto) {
  // A negative size names the same rectangle from its other corner.
  if (ancho < 0) {
    x += ancho;
    ancho = -ancho;
  }
  if (alto < 0) {
    y += alto;
    alto = -alto;
  }
  if (std::isnan(x) || std::isnan(y) || std::isnan(ancho) || std::isnan(alto)) return;
  x0_ = x;
  y0_ = y;
  x1_ = x + ancho;
  y1_ = y + alto;
  // A zero width or height also becomes the default rectangle, leaving no stray position behind.
  if (esVacio()) *this = Rect();
}

// Built from limits because the sized constructor would compute -inf + inf, which is NaN, and end
// up empty.
Rect Rect::infinito() { return desdeLimites(-kInf, -kInf, kInf, kInf); }

Rect Rect::desdeLimites(double x0, double y0, double x1, double y1) {
  Rect r;
  // Negated so that a NaN bound, which fails every comparison, also gives empty.
  if (!(x1 > x0 && y1 > y0)) return r;
  r.x0_ = x0;
  r.y0_ = y0;
  r.x1_ = x1;
  r.y1_ = y1;
  return r;
}

bool Rect::contiene(const Rect& o) const {
  if (o.esVacio()) return true;
  if (esVacio()) return false;
  return o.x0_ >= x0_ && o.y0_ >= y0_ && o.x1_ <= x1_ && o.y1_ <= y1_;
}

Rect Rect::interseccion(const Rect& o) const {
  if (esVacio() || o.esVacio()) return {};
  // Disjoint inputs cross over: 0..100 with 200..210 gives 200..100, hence empty.
  return desdeLimites(std::max(x0_, o.x0_), std::max(y0_, o.y0_), std::min(x1_, o.x1_), std::min(y1_, o.y1_));
}

Rect Rect::union_(const Rect& o) const {
  // An empty operand is skipped, or its stored zeros would stretch the result to the origin.
  if (esVacio()) return o;
  if (o.esVacio()) return *this;
  return desdeLimites(std::min(x0_, o.x0_), std::min(y0_, o.y0_), std::max(x1_, o.x1_), std::max(y1_, o.y1_));
}

Rect Rect::trasladado(double dx, double dy) const {
  if (esVacio()) return {};
  return desdeLimites(x0_ + dx, y0_ + dy, x1_ + dx, y1_ + dy);
}

Rect Rect::agrandado(double dx, double dy) const {
  if (esVacio()) return {};
  // Negative amounts shrink: 0..10 with dx = -6 becomes 6..4, so empty.
  return desdeLimites(x0_ - dx, y0_ - dy, x1_ + dx, y1_ + dy);
}

bool Rect::operator==(const Rect& o) const {
  if (esVacio() || o.esVacio()) return esVacio() && o.esVacio();
  return x0_ == o.x0_ && y0_ == o.y0_ && x1_ == o.x1_ && y1_ == o.y1_;
}

Transformacion Transformacion::rotacion(double radianes) {
  const double c = std::cos(radianes);
  const double s = std::sin(radianes);
  return {c, s, -s, c, 0, 0};
}

Transformacion Transformacion::seguidaDe(const Transformacion& t) const {
  // Order matters: scaling by 2 then moving by 7 gives tx = 7, while moving first gives tx = 14.
  return {a * t.a + b * t.c,        a * t.b + b * t.d,        c * t.a + d * t.c,
          c * t.b + d * t.d,        tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

bool Transformacion::esValida() const {
  for (double v : {a, b, c, d, tx, ty}) {
    if (!std::isfinite(v)) return false;
  }
  const double det = determinante();
  // Finite coefficients can still overflow in the products, so the determinant is checked too.
  return std::isfinite(det) && std::abs(det) > 1e-12;
}

Transformacion Transformacion::inversa() const {
  const double det = determinante();
  const double ia = d / det;
  const double ib = -b / det;
  const double ic = -c / det;
  const double id = a / det;
  return {ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}

Rect Transformacion::aplicar(const Rect& r) const {
  if (r.esVacio()) return {};
  if (r.esInfinito()) return r;
  if (alineadaConEjes()) {
    // Computed per axis so an unbounded side never meets a zero coefficient.
    const double x0 = a * r.minX() + tx, x1 = a * r.maxX() + tx;
    const double y0 = d * r.minY() + ty, y1 = d * r.maxY() + ty;
    return Rect::desdeLimites(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
  }
  // Corners at infinity could combine as inf - inf, so a partly unbounded rectangle widens to the
  // whole plane.
  if (std::isinf(r.minX()) || std::isinf(r.minY()) || std::isinf(r.maxX()) || std::isinf(r.maxY())) {
    return Rect::infinito();
  }
  double xs[4], ys[4];
  aplicar(r.minX(), r.minY(), xs[0], ys[0]);
  aplicar(r.maxX(), r.minY(), xs[1], ys[1]);
  aplicar(r.minX(), r.maxY(), xs[2], ys[2]);
  aplicar(r.maxX(), r.maxY(), xs[3], ys[3]);
  return Rect::desdeLimites(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                            *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4));
}

}  // namespace travia::plataforma

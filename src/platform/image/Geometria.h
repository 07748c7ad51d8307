#pragma once

#include <cmath>
#include <limits>

namespace travia::plataforma {

// A rectangle in pixels with the origin at the bottom left (y grows upwards),
// as image extents are measured. It may be infinite (every side unbounded) or
// empty; all empty rectangles compare equal.
// Thread: any thread (a value).
class Rect {
 public:
  Rect() = default;  // empty
  Rect(double x, double y, double ancho, double alto);
  static Rect infinito();
  static Rect vacio() { return {}; }
  static Rect desdeLimites(double x0, double y0, double x1, double y1);

  double x() const { return x0_; }
  double y() const { return y0_; }
  double ancho() const { return esVacio() ? 0 : x1_ - x0_; }
  double alto() const { return esVacio() ? 0 : y1_ - y0_; }
  double minX() const { return x0_; }
  double minY() const { return y0_; }
  double maxX() const { return x1_; }
  double maxY() const { return y1_; }

  bool esVacio() const { return !(x1_ > x0_ && y1_ > y0_); }
  bool esInfinito() const { return std::isinf(x0_) && std::isinf(y0_) && std::isinf(x1_) && std::isinf(y1_); }
  bool contiene(const Rect& otro) const;
  Rect interseccion(const Rect& otro) const;
  Rect union_(const Rect& otro) const;
  Rect trasladado(double dx, double dy) const;
  Rect agrandado(double dx, double dy) const;

  bool operator==(const Rect& o) const;

 private:
  double x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0;
};

// x' = a·x + c·y + tx, y' = b·x + d·y + ty (the usual 2-D affine layout).
struct Transformacion {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  static Transformacion traslacion(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
  static Transformacion escala(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  static Transformacion rotacion(double radianes);

  // First this, then `despues`.
  Transformacion seguidaDe(const Transformacion& despues) const;
  double determinante() const { return a * d - b * c; }
  // False for a singular or non-finite transform, which maps nothing sensibly.
  bool esValida() const;
  bool esIdentidad() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
  bool alineadaConEjes() const { return b == 0 && c == 0; }
  Transformacion inversa() const;
  void aplicar(double x, double y, double& xs, double& ys) const {
    xs = a * x + c * y + tx;
    ys = b * x + d * y + ty;
  }
  Rect aplicar(const Rect& r) const;
  bool operator==(const Transformacion&) const = default;
};

}  // namespace travia::plataforma

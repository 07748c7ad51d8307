/*
 * Builds picture recipes: each operation checks its arguments, settles the cases that need no
 * work, and otherwise wraps the current node in a new one without touching a pixel. The sampling
 * mode travels in the handle beside the node; operations on a single image pass it on, while
 * compositions and kernels start again in linear mode. Blurs also choose their box radii and grid
 * here, when the recipe is built. Nodes are shared and constant, so a new recipe can hold older
 * ones without copying them.
 */
#include "platform/image/Imagen.h"

#include <algorithm>
#include <cmath>

#include "platform/image/Nodos.h"

namespace travia::plataforma {

namespace {

// One node, made on first use, serves the empty images built here, so two of them with the same
// sampling mode compare as the same image.
const std::shared_ptr<const Nodo>& nodoVacio() {
  static const std::shared_ptr<const Nodo> vacio = nodos::recorte(nodos::constante({0, 0, 0, 0}), Rect());
  return vacio;
}

// NaN fails the first comparison and infinity the second. The bound of 2^29 also keeps the later
// cast to int within range.
bool entero(double v) { return v == std::floor(v) && std::abs(v) < (1 << 29); }

// A wide blur (sigma 24 or more) runs on a grid coarser by a power of two
// that leaves the coarse sigma at 12 coarse pixels or more: smooth enough
// that reading it back bilinearly is off by far less than a level.
constexpr double kSigmaGruesaMinima = 12;
constexpr int kFactorMaximo = 16;

// Doubles while the next factor still leaves a coarse sigma of 12: sigma 30 gives 2, 50 gives 4
// (48 fits, 96 does not), 100 gives 8. Below 24 it stays at 1, meaning no reduction.
int factorReduccion(double sigma) {
  int f = 1;
  while (f < kFactorMaximo && 2 * f * kSigmaGruesaMinima <= sigma) f *= 2;
  return f;
}

// Radii of three box passes whose succession approximates a Gaussian of the
// given sigma (the standard "boxes for Gauss" construction).
std::vector<int> cajasGauss(double sigma) {
  const int n = 3;
  const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
  int wl = static_cast<int>(std::floor(ideal));
  // Widths must be odd for a box to be centred on its pixel. For sigma 30 the ideal is 60.008, so
  // wl goes from 60 to 59 and wu is 61; mIdeal is then 1.5, m rounds to 2, and the radii are 29,
  // 29 and 30.
  if (wl % 2 == 0) --wl;
  const int wu = wl + 2;
  const double mIdeal = (12.0 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0);
  const int m = static_cast<int>(std::lround(mIdeal));
  std::vector<int> radios;
  for (int i = 0; i < n; ++i) radios.push_back(((i < m ? wl : wu) - 1) / 2);
  return radios;
}

}  // namespace

Imagen::Imagen() : nodo_(nodoVacio()) {}

// A null node is replaced by the empty one, since the other methods dereference nodo_ without a
// check.
Imagen::Imagen(std::shared_ptr<const Nodo> nodo, Muestreo muestreo)
    : nodo_(nodo ? std::move(nodo) : nodoVacio()), muestreo_(muestreo) {}

Rect Imagen::extension() const { return nodo_->extension(); }

Imagen Imagen::color(const ColorRGBA& c) {
  // A NaN component would poison every store; it draws as nothing instead.
  auto limpio = [](float v) { return std::isnan(v) ? 0.0f : v; };
  // Only alpha is clamped. Colour may pass 1 and is carried on premultiplied: red 3 at alpha 0.5
  // is stored as 1.5.
  const float a = std::clamp(limpio(c.a), 0.0f, 1.0f);
  return Imagen(nodos::constante({limpio(c.r) * a, limpio(c.g) * a, limpio(c.b) * a, a}));
}

Imagen Imagen::desdeBuffer(std::shared_ptr<const BufferPixeles> b, bool opaco) {
  if (!b) return {};
  if (b->formato() == FormatoPixel::nv12) return Imagen(nodos::nv12(std::move(b)));
  // Pointer, stride and size are read first because b is moved into the node as its owner.
  const std::uint8_t* px = b->plano(0);
  const std::size_t paso = b->paso(0);
  const int w = b->ancho(), h = b->alto();
  return Imagen(nodos::bgra(std::move(b), px, paso, w, h, opaco));
}

Imagen Imagen::desdeBytes(int ancho, int alto, std::size_t paso, std::shared_ptr<const std::vector<std::uint8_t>> v) {
  // The last row needs only its pixels, not a full stride: 3 wide, 2 high with stride 8 needs 8 +
  // 3 = 11 bytes. Dividing first avoids an overflowing product and ensures that the subtraction
  // after it cannot wrap. The stride is at least the width, hence not zero when it divides.
  if (!v || ancho <= 0 || alto <= 0 || paso < static_cast<std::size_t>(ancho) ||
      v->size() / paso < static_cast<std::size_t>(alto - 1) ||
      v->size() - paso * static_cast<std::size_t>(alto - 1) < static_cast<std::size_t>(ancho)) {
    return {};
  }
  const std::uint8_t* px = v->data();
  return Imagen(nodos::bytes(std::move(v), px, paso, ancho, alto));
}

Imagen Imagen::desdeMapaBits(int ancho, int alto, std::size_t paso, std::shared_ptr<const std::vector<std::uint8_t>> v,
                             bool opaco) {
  const auto fila = static_cast<std::size_t>(ancho) * 4;
  if (!v || ancho <= 0 || alto <= 0 || ancho > BufferPixeles::kLadoMaximo || paso < fila ||
      v->size() / paso < static_cast<std::size_t>(alto - 1) ||
      v->size() - paso * static_cast<std::size_t>(alto - 1) < fila) {
    return {};
  }
  const std::uint8_t* px = v->data();
  return Imagen(nodos::bgra(std::move(v), px, paso, ancho, alto, opaco));
}

Imagen Imagen::conMuestreo(Muestreo modo) const {
  if (modo == muestreo_) return *this;
  return Imagen(nodo_, modo);
}

Imagen Imagen::recortada(const Rect& rect) const {
  if (rect.contiene(extension())) return *this;
  const Rect r = extension().interseccion(rect);
  if (r.esVacio()) return {};
  return Imagen(nodos::recorte(nodo_, rect), muestreo_);
}

Imagen Imagen::trasladada(double dx, double dy) const {
  return transformada(Transformacion::traslacion(dx, dy));
}

Imagen Imagen::transformada(const Transformacion& t, bool altaCalidad) const {
  if (!t.esValida()) return {};
  if (t.esIdentidad() || esVacia()) return *this;
  // A whole-pixel shift needs no resampling, so it gets its own node: (3, 2) goes this way, (0.25,
  // −0.5) goes through the affine node.
  if (t.a == 1 && t.d == 1 && t.alineadaConEjes() && entero(t.tx) && entero(t.ty)) {
    return Imagen(nodos::traslacionEntera(nodo_, static_cast<int>(t.tx), static_cast<int>(t.ty)), muestreo_);
  }
  return Imagen(nodos::afin(nodo_, t, muestreo_, altaCalidad && muestreo_ == Muestreo::lineal), muestreo_);
}

namespace {
Imagen escalaSeparable(const Imagen& im, nodos::Nucleo nucleo, double escala, double aspecto) {
  const double sx = escala * aspecto, sy = escala;
  if (!(std::isfinite(sx) && std::isfinite(sy) && sx > 0 && sy > 0)) return {};
  if ((sx == 1 && sy == 1) || im.esVacia()) return im;
  // An infinite image has no border to replicate, so the plain transform serves.
  if (im.extension().esInfinito()) return im.transformada(Transformacion::escala(sx, sy));
  return Imagen(nodos::remuestreo(im.nodo(), nucleo, sx, sy, 0, 0, true), im.muestreo());
}
}  // namespace

Imagen Imagen::escaladaLanczos(double escala, double aspecto) const {
  return escalaSeparable(*this, nodos::Nucleo::lanczos3, escala, aspecto);
}

Imagen Imagen::escaladaBicubica(double escala, double aspecto) const {
  return escalaSeparable(*this, nodos::Nucleo::bicubico, escala, aspecto);
}

Imagen Imagen::fijadaAExtension() const {
  if (esVacia() || extension().esInfinito()) return *this;
  return Imagen(nodos::fijar(nodo_), muestreo_);
}

Imagen Imagen::enMosaico(const Transformacion& t) const {
  if (!t.esValida() || esVacia()) return {};
  if (extension().esInfinito()) return transformada(t);
  return Imagen(nodos::mosaico(nodo_, t), muestreo_);
}

Imagen Imagen::sobre(const Imagen& fondo) const {
  if (esVacia()) return fondo;
  if (fondo.esVacia()) return *this;
  return Imagen(nodos::sobre(nodo_, fondo.nodo_));
}

Imagen Imagen::mezclar(ModoMezcla modo, const Imagen& capa, const Imagen& fondo) {
  if (fondo.esVacia()) return {};
  if (capa.esVacia()) return fondo;
  return Imagen(nodos::mezcla(modo, capa.nodo_, fondo.nodo_));
}

Imagen Imagen::conOpacidad(double opacidad) const {
  if (esVacia() || !(opacidad < 1)) return *this;
  if (!(opacidad > 0)) return {};
  return Imagen(nodos::opacidad(nodo_, static_cast<float>(opacidad)), muestreo_);
}

Imagen Imagen::disolver(const Imagen& desde, const Imagen& hacia, double t) {
  // An infinite t yields the empty image too, although a finite t of 1 or more yields hacia.
  if (!std::isfinite(t)) return {};
  if (t <= 0) return desde;
  if (t >= 1) return hacia;
  return Imagen(nodos::disolucion(desde.nodo_, hacia.nodo_, static_cast<float>(t)));
}

Imagen Imagen::aplicar(std::shared_ptr<const KernelColor> k, const Rect& ext, std::vector<Imagen> entradas,
                       std::vector<float> args) {
  if (!k || !k->funcion || ext.esVacio() || entradas.size() > 8) return {};
  std::vector<std::shared_ptr<const Nodo>> n;
  for (auto& e : entradas) n.push_back(e.nodo_);
  return Imagen(nodos::kernelColor(std::move(k), ext, std::move(n), std::move(args)));
}

Imagen Imagen::aplicar(std::shared_ptr<const KernelGeneral> k, const Rect& ext, std::vector<Imagen> entradas,
                       std::vector<float> args) {
  if (!k || (!k->funcion && !k->region) || ext.esVacio() || entradas.size() > 8) return {};
  std::vector<std::shared_ptr<const Nodo>> n;
  for (auto& e : entradas) n.push_back(e.nodo_);
  return Imagen(nodos::kernelGeneral(std::move(k), ext, std::move(n), std::move(args)));
}

Imagen Imagen::cuboColor(int lado, std::shared_ptr<const std::vector<float>> datos) const {
  // An edge of 2 needs 2 × 2 × 2 × 4 = 32 floats. The bound on lado is tested before the product
  // is formed.
  if (lado < 2 || lado > 256 || !datos || datos->size() != static_cast<std::size_t>(lado) * lado * lado * 4) {
    return *this;
  }
  if (esVacia()) return *this;
  return Imagen(nodos::cuboColor(nodo_, lado, std::move(datos)), muestreo_);
}

Imagen Imagen::convolucion3x3(const std::array<float, 9>& pesos, float sesgo) const {
  if (esVacia()) return *this;
  return Imagen(nodos::convolucion(nodo_, pesos, sesgo), muestreo_);
}

Imagen Imagen::desenfoqueCaja(double radio) const {
  // Clamped before rounding, so a negative radius becomes 0 and returns the same image, as does
  // 0.4.
  const int r = static_cast<int>(std::lround(std::clamp(radio, 0.0, 2000.0)));
  if (r == 0 || esVacia()) return *this;
  return Imagen(nodos::cajas(nodo_, {r}), muestreo_);
}

Imagen Imagen::desenfoqueGaussiano(double sigma) const {
  if (!(sigma > 0.2) || esVacia()) return *this;
  sigma = std::min(sigma, 500.0);
  // A wide blur is worked on a coarser grid: the block average and the
  // bilinear reading back add their own spread (a box and a tent of the
  // factor), which the coarse radii leave room for.
  if (const int factor = factorReduccion(sigma); factor > 1) {
    const double f = factor;
    // Variances add, so those of the block average and the tent are taken off before dividing by
    // the factor. Sigma 50 with factor 4: √(2500 − 1.25 − 2.67) / 4 ≈ 12.49. The root stays real
    // because sigma is at least 12 times the factor.
    const double sigmaGruesa = std::sqrt(sigma * sigma - (f * f - 1) / 12 - f * f / 6) / f;
    return Imagen(nodos::cajasReducidas(nodo_, factor, cajasGauss(sigmaGruesa), cajasGauss(sigma)), muestreo_);
  }
  return Imagen(nodos::cajas(nodo_, cajasGauss(sigma)), muestreo_);
}

Imagen Imagen::pixelada(double escala, double cx, double cy) const {
  if (!(escala > 1) || !std::isfinite(escala) || esVacia()) return *this;
  return Imagen(nodos::pixelado(nodo_, escala, cx, cy), muestreo_);
}

}  // namespace travia::plataforma

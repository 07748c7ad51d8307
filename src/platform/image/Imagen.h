#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/image/Geometria.h"
#include "platform/image/Kernel.h"
#include "platform/video/BufferPixeles.h"

namespace travia::plataforma {

class Nodo;

enum class Muestreo : std::uint8_t { lineal, cercano };

// The premultiplied blend modes offered besides source-over. Each result is
// cropped to the background's extent.
enum class ModoMezcla : std::uint8_t { suma, pantalla, multiplicar, aclarar, oscurecer };

// Straight (not premultiplied) colour components in 0…1, sRGB-encoded.
struct ColorRGBA {
  float r = 0, g = 0, b = 0, a = 1;
  bool operator==(const ColorRGBA&) const = default;
};

// An immutable picture recipe: nothing is computed until it is rendered.
// Copying is one reference-count increment. Working values are premultiplied
// float RGBA in the sRGB-encoded space; coordinates are pixels with the
// origin at the bottom left; sampling outside the extent is transparent.
//
// The default-constructed image is the empty image (a valid picture with an
// empty extent). A producer with no picture at all says so with
// std::optional<Imagen> holding nothing, which is what the source contract's
// imagenActual() returns; the empty image is a picture that draws nothing.
//
// An operation that would change nothing returns the same handle
// (mismaQue() is true); a degenerate or non-finite transform yields the empty
// image.
// Thread: any thread (a recipe is read-only once built).
class Imagen {
 public:
  Imagen();

  // Leaves.
  static Imagen vacia() { return {}; }
  // Infinite.
  static Imagen color(const ColorRGBA& color);
  // A BGRA (premultiplied) or NV12 buffer without copying; extent (0, 0, w, h),
  // buffer row 0 at the top. NV12 is decoded with its matrix (601/709) and
  // range tags. `opaco` promises every alpha byte is 255, which lets the
  // renderer skip what lies under it.
  static Imagen desdeBuffer(std::shared_ptr<const BufferPixeles> buffer, bool opaco = false);
  // 8-bit single-channel bytes, row 0 at the top; reads as (v, 0, 0, 1).
  static Imagen desdeBytes(int ancho, int alto, std::size_t paso,
                           std::shared_ptr<const std::vector<std::uint8_t>> bytes);
  // A decoded bitmap: premultiplied BGRA bytes, row 0 at the top.
  static Imagen desdeMapaBits(int ancho, int alto, std::size_t paso,
                              std::shared_ptr<const std::vector<std::uint8_t>> bgra, bool opaco = false);

  Rect extension() const;
  bool esVacia() const { return extension().esVacio(); }
  Muestreo muestreo() const { return muestreo_; }
  // True when both handles are the same recipe node.
  bool mismaQue(const Imagen& otra) const { return nodo_ == otra.nodo_ && muestreo_ == otra.muestreo_; }

  // Geometry.
  // The mode later transforms and scales of this image use.
  Imagen conMuestreo(Muestreo modo) const;
  Imagen recortada(const Rect& rect) const;
  Imagen trasladada(double dx, double dy) const;
  // Bilinear (or nearest in nearest mode). `altaCalidad` averages the source
  // area when minifying instead of sampling four pixels.
  Imagen transformada(const Transformacion& t, bool altaCalidad = false) const;
  // Lanczos-3: width × escala × aspecto, height × escala; edges replicated
  // so borders do not darken.
  Imagen escaladaLanczos(double escala, double aspecto = 1) const;
  // Bicubic with B = 0, C = 0.75.
  Imagen escaladaBicubica(double escala, double aspecto = 1) const;
  // Infinite: edge pixels repeated without end.
  Imagen fijadaAExtension() const;
  // Infinite: the extent repeated without end, then transformed.
  Imagen enMosaico(const Transformacion& t = {}) const;

  // Composition.
  Imagen sobre(const Imagen& fondo) const;  // source-over
  static Imagen mezclar(ModoMezcla modo, const Imagen& capa, const Imagen& fondo);
  // Every premultiplied channel × opacidad: ≥ 1 (or NaN) the same image, ≤ 0 the empty image.
  Imagen conOpacidad(double opacidad) const;
  // (1 − t)·desde + t·hacia over the union of both.
  static Imagen disolver(const Imagen& desde, const Imagen& hacia, double t);

  // Kernels over a caller-given extent, at most eight inputs (more: the
  // empty image).
  static Imagen aplicar(std::shared_ptr<const KernelColor> kernel, const Rect& extension,
                        std::vector<Imagen> entradas, std::vector<float> argumentos);
  static Imagen aplicar(std::shared_ptr<const KernelGeneral> kernel, const Rect& extension,
                        std::vector<Imagen> entradas, std::vector<float> argumentos);

  // Filters.
  // `datos`: lado³ RGBA float entries, red index fastest; trilinear lookup of
  // the un-premultiplied colour. `lado` 2…256, else the image unchanged.
  Imagen cuboColor(int lado, std::shared_ptr<const std::vector<float>> datos) const;
  // pesos[0..2] is the row above the pixel, pesos[6..8] the row below.
  Imagen convolucion3x3(const std::array<float, 9>& pesos, float sesgo) const;
  Imagen desenfoqueCaja(double radio) const;
  // Cost per pixel does not grow with sigma (three integer box passes).
  Imagen desenfoqueGaussiano(double sigma) const;
  // Cells of `escala` pixels anchored at (cx, cy), each the colour at its centre.
  Imagen pixelada(double escala, double cx = 0, double cy = 0) const;

  // For the renderer.
  const std::shared_ptr<const Nodo>& nodo() const { return nodo_; }
  explicit Imagen(std::shared_ptr<const Nodo> nodo, Muestreo muestreo = Muestreo::lineal);

 private:
  std::shared_ptr<const Nodo> nodo_;
  Muestreo muestreo_ = Muestreo::lineal;
};

}  // namespace travia::plataforma

#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "platform/image/Geometria.h"
#include "platform/image/Nodo.h"

namespace travia::plataforma {

// One premultiplied RGBA working value.
using Pixel = std::array<float, 4>;

// A per-pixel kernel over N images sampled at the same pixel. It works a row
// segment at a time so a chain of kernels runs over tile-resident rows
// instead of calling through a pointer per pixel.
// `entradas[i]` holds `n` RGBA pixels of input i; `salida` receives n RGBA
// pixels and may be the same memory as entradas[0].
struct KernelColor {
  using Funcion = std::function<void(std::span<const float* const> entradas, float* salida, int n,
                                     std::span<const float> argumentos)>;
  std::string nombre;
  Funcion funcion;
};

// Samples inputs of a general kernel anywhere: bilinear between pixel centres,
// transparent outside what the region of interest asked for.
class Muestreadores {
 public:
  virtual ~Muestreadores() = default;
  virtual Pixel muestra(int entrada, double x, double y) const = 0;
};

// A kernel that may read its inputs at any position. (x, y) is the centre of
// the output pixel in image coordinates.
struct KernelGeneral {
  using Funcion = std::function<Pixel(const Muestreadores& m, double x, double y, std::span<const float> argumentos)>;
  // The part of input `entrada` needed for the output rectangle; by default
  // the same rectangle.
  using RegionInteres = std::function<Rect(int entrada, const Rect& salida, std::span<const float> argumentos)>;
  // Optionally the whole output region at once, reading the inputs' pixels
  // straight from their tiles instead of one sample call at a time: input i
  // is `entradas[i]`, covering `regiones[i]` (what regionInteres asked for,
  // transparent where the input does not reach). When set it is used and
  // `funcion` is not.
  using Region = std::function<void(std::span<const Tesela> entradas, std::span<const RegionPx> regiones,
                                    const RegionPx& salida, const Tesela& destino, std::span<const float> argumentos)>;
  std::string nombre;
  Funcion funcion;
  RegionInteres regionInteres;
  Region region{};
};

// Kernels by name, registered once at start-up or on first use and read-only
// afterwards. Looking up a name nobody registered gives null: the caller
// decides whether that is fatal.
// Thread: any thread.
class RegistroKernels {
 public:
  static RegistroKernels& global();

  std::shared_ptr<const KernelColor> registrar(KernelColor kernel);
  std::shared_ptr<const KernelGeneral> registrar(KernelGeneral kernel);
  std::shared_ptr<const KernelColor> color(std::string_view nombre) const;
  std::shared_ptr<const KernelGeneral> general(std::string_view nombre) const;

 private:
  mutable std::mutex cerrojo_;
  std::map<std::string, std::shared_ptr<const KernelColor>, std::less<>> color_;
  std::map<std::string, std::shared_ptr<const KernelGeneral>, std::less<>> general_;
};

}  // namespace travia::plataforma

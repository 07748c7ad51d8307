#pragma once

#include <memory>
#include <string_view>

#include "platform/image/Kernel.h"

namespace travia {

// Turns a kernel's source into a runnable kernel. Kernels here are C++
// functors registered by name in the engine's registry, so the "source" is
// that name; a name nobody registered gives null.
class FabricaKernelsComposicion {
 public:
  virtual ~FabricaKernelsComposicion() = default;
  virtual std::shared_ptr<const plataforma::KernelColor> color(std::string_view fuente) const = 0;
  virtual std::shared_ptr<const plataforma::KernelGeneral> general(std::string_view fuente) const = 0;
};

// The factory over RegistroKernels::global().
class FabricaKernelsComposicionRegistro final : public FabricaKernelsComposicion {
 public:
  std::shared_ptr<const plataforma::KernelColor> color(std::string_view fuente) const override;
  std::shared_ptr<const plataforma::KernelGeneral> general(std::string_view fuente) const override;
};

// The compositor's own kernels, created once on first use.
// Thread: any thread.
namespace KernelsComposicion {

const FabricaKernelsComposicion& fabrica();

// Per pixel on premultiplied samples (src, dst): colour max(dst − src, 0),
// alpha dst's alpha.
const std::shared_ptr<const plataforma::KernelColor>& sustraer();
// Per pixel (s, a): every channel of the premultiplied sample × a.
const std::shared_ptr<const plataforma::KernelColor>& opacidad();

// A kernel the program depends on: one missing from the registry is a broken
// build, so the program stops with "Composición: kernel inválido\n" followed
// by the source.
std::shared_ptr<const plataforma::KernelColor> color(std::string_view fuente);
std::shared_ptr<const plataforma::KernelGeneral> general(std::string_view fuente);

}  // namespace KernelsComposicion

}  // namespace travia

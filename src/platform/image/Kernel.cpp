/*
 * Keeps per-pixel and general kernels in two maps by name behind one mutex, and hands out shared
 * ownership of kernels that can no longer be changed.
 */
#include "platform/image/Kernel.h"

namespace travia::plataforma {

RegistroKernels& RegistroKernels::global() {
  static RegistroKernels registro;
  return registro;
}

std::shared_ptr<const KernelColor> RegistroKernels::registrar(KernelColor kernel) {
  std::lock_guard lock(cerrojo_);
  auto k = std::make_shared<const KernelColor>(std::move(kernel));
  // Registering a name again replaces its entry, while whoever holds the earlier pointer keeps
  // that kernel. The same name may also stand in the other map.
  color_[k->nombre] = k;
  return k;
}

std::shared_ptr<const KernelGeneral> RegistroKernels::registrar(KernelGeneral kernel) {
  std::lock_guard lock(cerrojo_);
  auto k = std::make_shared<const KernelGeneral>(std::move(kernel));
  general_[k->nombre] = k;
  return k;
}

std::shared_ptr<const KernelColor> RegistroKernels::color(std::string_view nombre) const {
  std::lock_guard lock(cerrojo_);
  auto it = color_.find(nombre);
  return it == color_.end() ? nullptr : it->second;
}

std::shared_ptr<const KernelGeneral> RegistroKernels::general(std::string_view nombre) const {
  std::lock_guard lock(cerrojo_);
  auto it = general_.find(nombre);
  return it == general_.end() ? nullptr : it->second;
}

}  // namespace travia::plataforma

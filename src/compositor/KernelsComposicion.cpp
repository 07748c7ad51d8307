/*
 * Looks up pixel kernels by name in the global registry and hands them out as shared pointers. The
 * free functions color and general go through fabrica, which registers the two built-in kernels
 * before it returns, so a built-in name cannot be asked for here ahead of its registration. The
 * factory passes a null result on, while color and general end the program on one. sustraer and
 * opacidad look their kernel up on the first call and keep it in a static.
 */
#include "compositor/KernelsComposicion.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace travia {

std::shared_ptr<const plataforma::KernelColor> FabricaKernelsComposicionRegistro::color(std::string_view fuente) const {
  return plataforma::RegistroKernels::global().color(fuente);
}

std::shared_ptr<const plataforma::KernelGeneral> FabricaKernelsComposicionRegistro::general(
    std::string_view fuente) const {
  return plataforma::RegistroKernels::global().general(fuente);
}

namespace KernelsComposicion {

namespace {

[[noreturn]] void kernelInvalido(std::string_view fuente) {
  // A string_view need not end in a null character, so the name is copied into a string before
  // fputs reads it.
  const std::string mensaje = "Composición: kernel inválido\n" + std::string(fuente);
  std::fputs(mensaje.c_str(), stderr);
  std::fputc('\n', stderr);
  std::abort();
}

// Registered before the first lookup so the built-in names always resolve.
void registrarPropios() {
  // A function-local static runs its initialiser once even with several threads arriving together;
  // the others wait until both kernels are registered.
  static const bool hecho = [] {
    auto& r = plataforma::RegistroKernels::global();
    r.registrar(plataforma::KernelColor{"sustraerComposicion",
                                        [](std::span<const float* const> e, float* s, int n, std::span<const float>) {
                                          const float* src = e[0];
                                          const float* dst = e[1];
                                          for (int i = 0; i < n; ++i) {
                                            // Colour stops at 0: dst 0.2 minus src 0.5 gives 0,
                                            // not -0.3.
                                            for (int c = 0; c < 3; ++c)
                                              s[4 * i + c] = std::max(dst[4 * i + c] - src[4 * i + c], 0.0f);
                                            s[4 * i + 3] = dst[4 * i + 3];
                                          }
                                        }});
    r.registrar(plataforma::KernelColor{"opacidadComposicion",
                                        [](std::span<const float* const> e, float* s, int n, std::span<const float> a) {
                                          // Without an argument the factor is 1 and the samples
                                          // pass unchanged. With 0.5, (0.4, 0.2, 0, 0.8) becomes
                                          // (0.2, 0.1, 0, 0.4): alpha scales too, which keeps the
                                          // pixel premultiplied.
                                          const float k = a.empty() ? 1.0f : a[0];
                                          for (int i = 0; i < 4 * n; ++i) s[i] = e[0][i] * k;
                                        }});
    return true;
  }();
  (void)hecho;
}

}  // namespace

const FabricaKernelsComposicion& fabrica() {
  static const FabricaKernelsComposicionRegistro f;
  registrarPropios();
  return f;
}

std::shared_ptr<const plataforma::KernelColor> color(std::string_view fuente) {
  auto k = fabrica().color(fuente);
  if (!k) kernelInvalido(fuente);
  return k;
}

std::shared_ptr<const plataforma::KernelGeneral> general(std::string_view fuente) {
  auto k = fabrica().general(fuente);
  if (!k) kernelInvalido(fuente);
  return k;
}

const std::shared_ptr<const plataforma::KernelColor>& sustraer() {
  static const std::shared_ptr<const plataforma::KernelColor> k = color("sustraerComposicion");
  return k;
}

const std::shared_ptr<const plataforma::KernelColor>& opacidad() {
  static const std::shared_ptr<const plataforma::KernelColor> k = color("opacidadComposicion");
  return k;
}

}  // namespace KernelsComposicion

}  // namespace travia

#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "foundation/EnumeracionesElemento.h"
#include "platform/image/Imagen.h"

namespace travia {

// Helpers shared by scene items, filters and transitions.
// Thread: any thread (no shared mutable state beyond the kernels, which are
// created once).

// The layer blended over the background in one of the seven item modes; all
// but `normal` are cropped to the background's extent.
plataforma::Imagen mezclarComposicion(const plataforma::Imagen& capa, const plataforma::Imagen& fondo,
                                      ModoMezclaElemento modo);

// 0xAARRGGBB → colour; alpha 1 when `ignorarAlfa`.
plataforma::ColorRGBA ciColorComposicion(std::uint32_t argb, bool ignorarAlfa = false);
// 0xAARRGGBB → (red, green, blue) in 0…1; alpha ignored.
std::array<double, 3> rgbComposicion(std::uint32_t argb);
// Exchanges bytes 0 and 2: 0xAABBGGRR ↔ 0xAARRGGBB.
std::uint32_t colorDesdeABGRComposicion(std::uint32_t color);
// A colour cropped to the rectangle.
plataforma::Imagen imagenColorComposicion(const plataforma::ColorRGBA& color, const plataforma::Rect& rect);
// Moves a finite extent's origin to (0, 0); infinite or already there: the same image.
plataforma::Imagen normalizarOrigenComposicion(const plataforma::Imagen& imagen);
// ≥ 0.9999: the same image; ≤ 0: the empty image; otherwise scaled by the opacity.
plataforma::Imagen conOpacidadComposicion(const plataforma::Imagen& imagen, double opacidad);
// Cubic ease-in-out: 4x³ below 0.5, 1 − (2 − 2x)³ / 2 above; 0 at or below 0, 1 at or above 1.
double suavizadoCubicoComposicion(double x);

// Runs an asynchronous operation to completion while blocking the caller.
// `operacion` is started on a detached thread and must call its completion
// once, with the value or with nothing on failure; an exception counts as a
// failure. Never call it from a thread the operation itself needs: it would
// wait for ever.
template <class T>
std::optional<T> esperarAsyncComposicion(std::function<void(std::function<void(std::optional<T>)>)> operacion) {
  struct Ranura {
    std::mutex m;
    std::condition_variable cv;
    bool listo = false;
    std::optional<T> valor;
  };
  auto ranura = std::make_shared<Ranura>();
  auto completar = [ranura](std::optional<T> v) {
    std::lock_guard lock(ranura->m);
    if (ranura->listo) return;  // a second completion changes nothing
    ranura->valor = std::move(v);
    ranura->listo = true;
    ranura->cv.notify_all();
  };
  std::thread([operacion = std::move(operacion), completar]() mutable {
    try {
      operacion(completar);
    } catch (...) {
      completar(std::nullopt);
    }
  }).detach();
  std::unique_lock lock(ranura->m);
  ranura->cv.wait(lock, [&] { return ranura->listo; });
  return std::move(ranura->valor);
}

}  // namespace travia

/*
 * Adapts a compositor canvas to the format and subscribe function an encoding session takes; the
 * format is copied here, so the pointer must not be null.
 */
#include "engine/sessions/AccesoLienzoRender.h"

namespace travia {

AccesoLienzo accesoLienzo(const std::shared_ptr<LienzoRender>& lienzo) {
  std::weak_ptr<LienzoRender> debil = lienzo;
  return AccesoLienzo{
      lienzo->formato(),
      [debil](ReceptorFotogramas receptor) -> std::function<void()> {
        const auto l = debil.lock();
        // Still callable, so cancelling needs no null check.
        if (!l) return [] {};
        const std::string id = l->suscribir(FormatoPixelComposicion::nv12, false, std::move(receptor));
        return [debil, id] {
          if (const auto vivo = debil.lock()) vivo->cancelarSuscripcion(id);
        };
      }};
}

}  // namespace travia

/*
 * Delays video by keeping rendered frames in a ring. On each new time, aplicar captures the input
 * if the budget has room, then releases the frames that are old enough and shows the last one
 * released. Until one is released it returns transparency of the input's size; when none is due,
 * the previous one stays on screen.
 */
#include "compositor/filters/FiltroRetrasoVideo.h"

#include <algorithm>
#include <cmath>

#include "compositor/FuncionesComposicion.h"

namespace travia {

using plataforma::Imagen;

DiccionarioAjustes FiltroRetrasoVideo::ajustesPorDefectoTipo() { return {{"delay_ms", ValorAjuste::numero(0)}}; }

std::vector<DescripcionAjusteCaptura> FiltroRetrasoVideo::propiedadesTipo() {
  return {numeroPropComposicion("delay_ms", "Retardo", 0, 20000, 1, "ms", {.deslizador = false})};
}

std::int64_t FiltroRetrasoVideo::capacidad(double ancho, double alto, std::int64_t memoria) {
  // The floor of 1 byte avoids dividing by zero for an empty picture. At 1920 × 1080 a frame takes
  // 8,294,400 bytes, so 2,000,000,000 bytes hold 241.
  const double bytes = std::max(1.0, std::trunc(ancho) * std::trunc(alto) * 4);
  const double cuadros = std::floor(static_cast<double>(memoria) / bytes);
  // Sizes beyond any real picture still give a sane count.
  return std::max<std::int64_t>(2, static_cast<std::int64_t>(std::min(cuadros, 1e12)));
}

// Drops the frames but keeps the ring's storage for reuse.
void FiltroRetrasoVideo::vaciar() {
  for (std::size_t i = 0; i < cuenta_; ++i) anillo_[(cabeza_ + i) % anillo_.size()].b.reset();
  cabeza_ = 0;
  cuenta_ = 0;
  ultimo_.reset();
  imagenUltimo_ = Imagen::vacia();
}

void FiltroRetrasoVideo::encolar(Cuadro c) {
  // Also true for the initial empty ring, so the modulo below never divides by zero. Entries are
  // copied out in queue order, which is why the head returns to 0.
  if (cuenta_ == anillo_.size()) {
    std::vector<Cuadro> mayor(std::max<std::size_t>(8, anillo_.size() * 2));
    for (std::size_t i = 0; i < cuenta_; ++i) mayor[i] = std::move(anillo_[(cabeza_ + i) % anillo_.size()]);
    anillo_ = std::move(mayor);
    cabeza_ = 0;
  }
  anillo_[(cabeza_ + cuenta_) % anillo_.size()] = std::move(c);
  ++cuenta_;
}

void FiltroRetrasoVideo::actualizar() {
  retraso_ = num("delay_ms") / 1000;
  // A delay switched off forgets the queue (the pool stays for next time).
  if (!(retraso_ > 0)) vaciar();
}

Imagen FiltroRetrasoVideo::aplicar(const Imagen& entrada, ContextoRenderComposicion& contexto) {
  if (!(retraso_ > 0)) return entrada;
  const double t = contexto.tiempo;
  const double W = entrada.extension().ancho(), H = entrada.extension().alto();

  // Drawing the same source twice in one frame (program and preview)
  // captures it once.
  if (t > ultimoTiempo_ + 0.001) {
    ultimoTiempo_ = t;
    // hayPool_ is set even if no pool came back, so creation is tried once per size.
    if (!hayPool_ || tamPool_ != Tamano{W, H}) {
      pool_ = contexto.motor->crearPool(static_cast<int>(std::min(W, 1e9)), static_cast<int>(std::min(H, 1e9)),
                                        tipoCV(FormatoPixelComposicion::bgra));
      hayPool_ = true;
      tamPool_ = {W, H};
      vaciar();
    }
    const std::int64_t cap = capacidad(W, H, memoriaMaxima);
    if (pool_ && static_cast<std::int64_t>(cuenta_) < cap) {
      const int limite = static_cast<int>(std::min<std::int64_t>(cap + 8, std::numeric_limits<int>::max()));
      // A frame that failed to render is not queued: it would show stale or
      // half-drawn pixels a delay later.
      if (auto b = contexto.motor->sacarBuffer(*pool_, limite); b && contexto.motor->renderizar(entrada, *b))
        encolar({t, std::move(b)});
    }
  }

  bool cambio = false;
  // The 0.0005 s margin absorbs rounding: at 500 ms and 30 frames per second, frame 0 is released
  // exactly at frame 15.
  while (cuenta_ > 0 && anillo_[cabeza_].t <= t - retraso_ + 0.0005) {
    ultimo_ = std::move(anillo_[cabeza_].b);
    cabeza_ = (cabeza_ + 1) % anillo_.size();
    --cuenta_;
    cambio = true;
  }
  if (cambio) imagenUltimo_ = Imagen::desdeBuffer(ultimo_);
  if (ultimo_) return imagenUltimo_;
  return imagenColorComposicion({0, 0, 0, 0}, plataforma::Rect(0, 0, W, H));
}

}  // namespace travia

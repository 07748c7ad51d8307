/*
 * Splits incoming blocks into timed pieces and hands each one over once the clock is near enough
 * to its time. Calls on a live pacer post their work to cola_, so the waiting pieces and the
 * receiver need no lock. Each task first locks a weak pointer and does nothing if the object is
 * gone. encolar fills the deque; tic, run by encolar and by the timer it starts, empties it from
 * the front.
 */
#include "audio/capture/RitmoAudioCaptura.h"

#include <algorithm>

#include "audio/DecibelesAudio.h"
#include "foundation/Reloj.h"
#include "platform/clock/Hilo.h"

namespace travia {

std::shared_ptr<RitmoAudioCaptura> RitmoAudioCaptura::crear(FuenteTiempo reloj) {
  // make_shared could not reach the private constructor. The object must be owned by a shared
  // pointer, or weak_from_this would give the tasks an empty one.
  return std::shared_ptr<RitmoAudioCaptura>(new RitmoAudioCaptura(std::move(reloj)));
}

RitmoAudioCaptura::RitmoAudioCaptura(FuenteTiempo reloj)
    : reloj_(reloj ? std::move(reloj) : FuenteTiempo([] { return Reloj::ahora(); })) {
  // The pieces reach the mixer channel from this queue: on a busy machine a
  // queue of ordinary priority hands them over after the mixer has read
  // their place.
  cola_.async([] { (void)plataforma::intentarTiempoReal(); });
}

RitmoAudioCaptura::~RitmoAudioCaptura() {
  temporizador_.cancelar();
  cola_.detener();
}

void RitmoAudioCaptura::encolar(BloqueAudio bloque) {
  cola_.async([this, debil = weak_from_this(), b = std::move(bloque)]() mutable {
    // Held to the end of the task, because the body works through the bare `this`.
    auto yo = debil.lock();
    if (!yo) return;
    // The shorter side sets the length. An empty block adds no piece but still starts the timer
    // below.
    const auto n = static_cast<std::size_t>(std::min(b.l.size(), b.r.size()));
    for (std::size_t e = 0; e < n; e += muestrasPorPieza) {
      const auto fin = std::min(n, e + static_cast<std::size_t>(muestrasPorPieza));
      const auto desde = static_cast<std::ptrdiff_t>(e);
      const auto hasta = static_cast<std::ptrdiff_t>(fin);
      // At 48000 samples per second, the second piece of a block at 10.0 s carries 10.0 + 1024 /
      // 48000, about 10.0213 s.
      pendientes_.push_back(BloqueAudio{std::vector<float>(b.l.begin() + desde, b.l.begin() + hasta),
                                        std::vector<float>(b.r.begin() + desde, b.r.begin() + hasta),
                                        b.tiempo + static_cast<double>(e) / frecuenciaAudio});
    }
    while (pendientes_.size() > piezasMaximas) pendientes_.pop_front();
    // True for the first block and for the first one after detener. The timer holds only the weak
    // pointer, so it does not keep the pacer alive.
    if (!temporizador_.activo()) {
      temporizador_ = cola_.repetirCada(periodo, [debil] {
        if (auto ritmo = debil.lock()) ritmo->tic();
      });
    }
    // Releases what is already due without waiting for the next timer tick.
    tic();
  });
}

void RitmoAudioCaptura::tic() {
  const double limite = reloj_() + anticipo_;
  std::size_t entregadas = 0;
  for (const auto& pieza : pendientes_) {
    // Pieces leave in arrival order: one that is not due also holds back those behind it, even if
    // their times are earlier.
    if (pieza.tiempo > limite) break;
    if (entregar_) entregar_(pieza);
    // Counted even with no receiver set, so due pieces are then discarded and do not pile up.
    ++entregadas;
  }
  pendientes_.erase(pendientes_.begin(), pendientes_.begin() + static_cast<std::ptrdiff_t>(entregadas));
}

void RitmoAudioCaptura::vaciar() {
  cola_.async([this, debil = weak_from_this()] {
    if (auto yo = debil.lock()) pendientes_.clear();
  });
}

void RitmoAudioCaptura::detener() {
  cola_.async([this, debil = weak_from_this()] {
    if (!debil.lock()) return;
    temporizador_.cancelar();
    pendientes_.clear();
  });
}

void RitmoAudioCaptura::establecerEntregar(Entregar entregar) {
  cola_.async([this, debil = weak_from_this(), e = std::move(entregar)]() mutable {
    if (auto yo = debil.lock()) entregar_ = std::move(e);
  });
}

}  // namespace travia

/*
 * Carries decoded sound from the player to the source. procesar times each chunk and either holds
 * it in precarga_ or converts it and queues it in the pacer, whose callback emits it through the
 * source. The mutex guards the timebase, the speed and the waiting chunks; atomics carry the reset
 * and close signals to the other threads.
 */
#include "sources/content/ContextoTapMultimedia.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "audio/DecibelesAudio.h"
#include "foundation/Reloj.h"
#include "sources/FuenteCapturaBase.h"

namespace travia {

std::shared_ptr<ContextoTapMultimedia> ContextoTapMultimedia::crear(std::weak_ptr<FuenteCapturaBase> fuente,
                                                                    double velocidad) {
  std::shared_ptr<ContextoTapMultimedia> c(new ContextoTapMultimedia());
  c->fuente_ = std::move(fuente);
  c->velocidad_ = velocidad;
  c->convertidor_.toleranciaResincronia = kToleranciaReloj;
  c->convertidor_.desvioMaximo = kToleranciaReloj;
  c->ritmo_ = RitmoAudioCaptura::crear();
  // The pacer belongs to this object, so its callback holds only a weak reference; a strong one
  // would form a cycle and neither would be freed.
  c->ritmo_->establecerEntregar([debil = std::weak_ptr<ContextoTapMultimedia>(c)](const BloqueAudio& bloque) {
    auto yo = debil.lock();
    if (!yo || yo->cerrado_.load()) return;
    if (auto f = yo->fuente_.lock()) f->emitirAudio(bloque);
  });
  return c;
}

ContextoTapMultimedia::~ContextoTapMultimedia() {
  if (ritmo_) ritmo_->detener();
}

void ContextoTapMultimedia::fijarTimebase(std::shared_ptr<const plataforma::RelojReproduccion> timebase) {
  std::lock_guard b(cerrojo_);
  timebase_ = std::move(timebase);
}

void ContextoTapMultimedia::fijarVelocidad(double velocidad) {
  std::lock_guard b(cerrojo_);
  velocidad_ = velocidad;
}

std::size_t ContextoTapMultimedia::precargados() const {
  std::lock_guard b(cerrojo_);
  return precarga_.size();
}

void ContextoTapMultimedia::reiniciar() {
  {
    std::lock_guard b(cerrojo_);
    precarga_.clear();
  }
  ritmo_->vaciar();
  // The converter belongs to the sound thread; the next chunk resets it
  // there, so a reset never runs in the middle of a conversion.
  reinicioPendiente_.store(true);
}

void ContextoTapMultimedia::cerrar() {
  // The flag goes up before the pacer stops, so a delivery that starts in between is turned away.
  cerrado_.store(true);
  ritmo_->detener();
}

void ContextoTapMultimedia::procesar(const plataforma::TrozoAudioMedios& trozo) {
  std::shared_ptr<const plataforma::RelojReproduccion> timebase;
  double velocidad;
  {
    // The timebase and speed are copied under the lock, so the whole chunk uses one consistent
    // pair and conversion runs unlocked.
    std::lock_guard b(cerrojo_);
    timebase = timebase_;
    velocidad = velocidad_;
  }
  if (cerrado_.load() || fuente_.expired() || trozo.frames <= 0 || trozo.frecuencia <= 0 || trozo.canales.empty())
    return;
  if (reinicioPendiente_.exchange(false)) convertidor_.reiniciar();

  // Item time → host time through the running timebase → media clock.
  auto mapear = [&timebase](double inicio) -> std::optional<double> {
    if (!timebase || !std::isfinite(inicio)) return std::nullopt;
    const auto host = timebase->hostPara(inicio);
    if (!host) return std::nullopt;
    return Reloj::desdeHost(*host);
  };
  if (!mapear(trozo.pts)) {
    std::lock_guard b(cerrojo_);
    // When full, the oldest chunk makes room, which keeps the most recent sound.
    if (precarga_.size() >= kPrecargaMaxima) precarga_.erase(precarga_.begin());
    precarga_.push_back(Trozo{trozo.canales, trozo.frames, trozo.frecuencia, trozo.pts});
    return;
  }
  std::vector<Trozo> esperando;
  {
    std::lock_guard b(cerrojo_);
    // Waiting chunks are taken out in one step and converted before the current one, which keeps
    // the sound in arrival order.
    esperando.swap(precarga_);
  }
  convertidor_.velocidad = velocidad;
  const double limite = Reloj::ahora() - kAntiguedadMaxima;
  auto convertir = [&](const std::vector<std::vector<float>>& canales, int frames, int frecuencia, double inicio) {
    const auto tiempo = mapear(inicio);
    if (!tiempo) return;
    // Written as a negation so that a time that is not a number also counts as too old.
    if (!(*tiempo > limite)) {
      // Sound the player could not hand over in time: lost, and said so.
      if (auto f = fuente_.lock())
        f->contarMuestrasPerdidas(std::llround(frames * frecuenciaAudio / (frecuencia * std::max(velocidad, 0.01))));
      return;
    }
    punteros_.clear();
    for (const auto& c : canales) punteros_.push_back(c.data());
    if (auto bloque = convertidor_.procesar(punteros_, frames, frecuencia, *tiempo))
      ritmo_->encolar(std::move(*bloque));
  };
  for (const auto& t : esperando) convertir(t.canales, t.frames, t.frecuencia, t.inicio);
  convertir(trozo.canales, trozo.frames, trozo.frecuencia, trozo.pts);
}

}  // namespace travia

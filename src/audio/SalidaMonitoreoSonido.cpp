/*
 * Feeds a sound-server stream from two parallel vectors, one per side, that share one read
 * position. empujar appends at the back, the stream's callback copies from the read position
 * through leerFifo, and played samples stay in front of it until a later push erases them. Both
 * sides get the same appends, erasures and clears, so one position and one length serve for both.
 * The stream is opened and closed outside the FIFO lock.
 */
#include "audio/SalidaMonitoreoSonido.h"

#include <algorithm>
#include <cmath>

#include "audio/DecibelesAudio.h"
#include "platform/sound/FlujoReproduccionSonido.h"
#include "platform/sound/ModeloDispositivosSonido.h"

namespace travia {
namespace {

// Compaction happens once more than a second has been played; with at most
// four target latencies pending and one push on top, this much never moves.
constexpr std::size_t kCapacidadFifo = 2 * 48000 + 16384;

}  // namespace

SalidaMonitoreoSonido::SalidaMonitoreoSonido(std::shared_ptr<plataforma::ModeloDispositivosSonido> modelo)
    : modelo_(std::move(modelo)) {
  fifoL_.reserve(kCapacidadFifo);
  fifoR_.reserve(kCapacidadFifo);
}

// The stream's callback holds a bare this, and flujo_ is declared before the lock and the vectors,
// so implicit destruction would tear those down first; stopping here ends the callback while they
// still exist.
SalidaMonitoreoSonido::~SalidaMonitoreoSonido() { detener(); }

std::expected<void, ErrorMonitoreo> SalidaMonitoreoSonido::iniciar() {
  if (activo_.load(std::memory_order_acquire)) return {};
  auto modelo = modelo_ ? modelo_ : plataforma::ModeloDispositivosSonido::compartido();
  auto flujo = plataforma::FlujoReproduccionSonido::abrir(
      std::move(modelo), uid_, [this](float* lr, std::int64_t f) { rellenarIntercalado(lr, f); });
  if (!flujo) {
    switch (flujo.error()) {
      case plataforma::ErrorReproduccionSonido::sinServidor:
        return std::unexpected(ErrorMonitoreo::sinSalida);
      case plataforma::ErrorReproduccionSonido::crearFlujo:
        return std::unexpected(ErrorMonitoreo::crearInstancia);
      case plataforma::ErrorReproduccionSonido::conectarFlujo:
        return std::unexpected(ErrorMonitoreo::iniciarSalida);
    }
  }
  flujo_ = std::move(*flujo);
  activo_.store(true, std::memory_order_release);
  return {};
}

void SalidaMonitoreoSonido::detener() {
  if (!flujo_) return;
  // Once this returns the server's requests no longer reach the FIFO.
  flujo_.reset();
  activo_.store(false, std::memory_order_release);
  // Taken only after the stream is gone, because a request in progress needs this lock to finish.
  // It is still needed here, as empujar may be running on the mixer queue.
  std::lock_guard guardia(cerrojo_);
  fifoL_.clear();
  fifoR_.clear();
  lecturaFifo_ = 0;
}

bool SalidaMonitoreoSonido::activo() const { return activo_.load(std::memory_order_acquire); }

std::optional<std::string> SalidaMonitoreoSonido::uidDispositivo() const { return uid_; }

void SalidaMonitoreoSonido::establecerUidDispositivo(std::optional<std::string> uid) { uid_ = std::move(uid); }

void SalidaMonitoreoSonido::empujar(const float* l, const float* r, std::int64_t n) {
  if (n <= 0) return;
  std::lock_guard guardia(cerrojo_);
  if (lecturaFifo_ > 48000) {
    const auto hasta = static_cast<std::ptrdiff_t>(lecturaFifo_);
    fifoL_.erase(fifoL_.begin(), fifoL_.begin() + hasta);
    fifoR_.erase(fifoR_.begin(), fifoR_.begin() + hasta);
    lecturaFifo_ = 0;
  }
  fifoL_.insert(fifoL_.end(), l, l + n);
  fifoR_.insert(fifoR_.end(), r, r + n);
  const auto pendiente = static_cast<std::int64_t>(fifoL_.size()) - lecturaFifo_;
  // With 0.04 s at 48000 Hz the limit is 7680 samples. A push that makes 8160 pending moves the
  // position on by 8160 - 1920 = 6240, leaving the newest 1920.
  const auto limite = static_cast<std::int64_t>(latenciaObjetivo_ * 4 * frecuenciaAudio);
  if (pendiente > limite) lecturaFifo_ += pendiente - static_cast<std::int64_t>(frecuenciaAudio * latenciaObjetivo_);
}

template <typename Copiar>
void SalidaMonitoreoSonido::leerFifo(std::int64_t f, Copiar&& copiar) {
  // Held while copiar runs too, since its pointers lead into the vectors and a push could erase
  // under them. With 100 samples queued and 512 asked for, tomar is 100 and one underflow is
  // counted.
  std::lock_guard guardia(cerrojo_);
  const auto disponible = static_cast<std::int64_t>(fifoL_.size()) - lecturaFifo_;
  const auto tomar = std::clamp<std::int64_t>(disponible, 0, f);
  if (disponible < f) ++subdesbordes_;
  copiar(fifoL_.data() + lecturaFifo_, fifoR_.data() + lecturaFifo_, tomar);
  lecturaFifo_ += tomar;
}

void SalidaMonitoreoSonido::rellenar(float* l, float* r, std::int64_t f) {
  if (f <= 0) return;
  leerFifo(f, [&](const float* dl, const float* dr, std::int64_t tomar) {
    std::copy_n(dl, tomar, l);
    std::copy_n(dr, tomar, r);
    std::fill(l + tomar, l + f, 0.0F);
    std::fill(r + tomar, r + f, 0.0F);
  });
}

void SalidaMonitoreoSonido::rellenarIntercalado(float* lr, std::int64_t f) {
  if (f <= 0) return;
  leerFifo(f, [&](const float* dl, const float* dr, std::int64_t tomar) {
    for (std::int64_t i = 0; i < tomar; ++i) {
      lr[2 * i] = dl[i];
      lr[2 * i + 1] = dr[i];
    }
    std::fill(lr + 2 * tomar, lr + 2 * f, 0.0F);
  });
}

std::int64_t SalidaMonitoreoSonido::subdesbordes() const {
  std::lock_guard guardia(cerrojo_);
  return subdesbordes_;
}

std::int64_t SalidaMonitoreoSonido::pendientes() const {
  std::lock_guard guardia(cerrojo_);
  return static_cast<std::int64_t>(fifoL_.size()) - lecturaFifo_;
}

}  // namespace travia

#pragma once

#include <cstdint>
#include <memory>

namespace travia::plataforma {

// Shortest period a repeating timer accepts, so a zero period cannot spin.
inline constexpr std::uint64_t kPeriodoMinimoNs = 100'000;

namespace detalle {
// What a queue's repeating timer implements.
class EstadoTemporizador {
 public:
  virtual ~EstadoTemporizador() = default;
  virtual void cancelar() = 0;
  virtual bool activo() const = 0;
};
}  // namespace detalle

// Handle of a repeating timer created by ColaSerie::repetirCada or
// ColaPrincipal::repetirCada. The task runs on the queue that created it, first
// after the initial wait, then on a fixed grid of periods (deadline = previous
// deadline + period, so it does not drift); ticks missed while the queue was
// busy are skipped, not run in a burst.
//
// Cancelling: after cancelar() returns no new run of the task starts. A run
// already in progress on the queue finishes; a caller that must wait for it runs
// an empty sync() on the same queue after cancelling. Destroying or overwriting
// the handle cancels. An empty (default-constructed) handle does nothing.
// Thread: any thread.
class TemporizadorRepetido {
 public:
  TemporizadorRepetido() = default;
  explicit TemporizadorRepetido(std::shared_ptr<detalle::EstadoTemporizador> estado) : estado_(std::move(estado)) {}
  ~TemporizadorRepetido() { cancelar(); }
  TemporizadorRepetido(TemporizadorRepetido&&) noexcept = default;
  TemporizadorRepetido& operator=(TemporizadorRepetido&& otro) noexcept {
    if (this != &otro) {
      cancelar();
      estado_ = std::move(otro.estado_);
    }
    return *this;
  }
  TemporizadorRepetido(const TemporizadorRepetido&) = delete;
  TemporizadorRepetido& operator=(const TemporizadorRepetido&) = delete;

  void cancelar() {
    if (estado_) estado_->cancelar();
  }
  // False once cancelled, once its queue stopped, or for an empty handle.
  bool activo() const { return estado_ && estado_->activo(); }

 private:
  std::shared_ptr<detalle::EstadoTemporizador> estado_;
};

}  // namespace travia::plataforma

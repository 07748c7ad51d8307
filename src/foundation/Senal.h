#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace travia {

namespace detalle {
class EstadoSenalBase {
 public:
  virtual ~EstadoSenalBase() = default;
  virtual void quitar(std::uint64_t id) = 0;
};
}  // namespace detalle

// The handle of one connected observer. Destroying it (or calling
// desconectar) disconnects; it may outlive the signal.
// Thread: one owner at a time.
class Conexion {
 public:
  Conexion() = default;
  Conexion(std::weak_ptr<detalle::EstadoSenalBase> estado, std::uint64_t id) : estado_(std::move(estado)), id_(id) {}
  Conexion(Conexion&& otra) noexcept : estado_(std::move(otra.estado_)), id_(std::exchange(otra.id_, 0)) {}
  Conexion& operator=(Conexion&& otra) noexcept {
    if (this != &otra) {
      desconectar();
      estado_ = std::move(otra.estado_);
      id_ = std::exchange(otra.id_, 0);
    }
    return *this;
  }
  Conexion(const Conexion&) = delete;
  Conexion& operator=(const Conexion&) = delete;
  ~Conexion() { desconectar(); }

  void desconectar() {
    if (auto estado = estado_.lock()) estado->quitar(id_);
    estado_.reset();
    id_ = 0;
  }
  bool conectada() const { return id_ != 0 && !estado_.expired(); }

 private:
  std::weak_ptr<detalle::EstadoSenalBase> estado_;
  std::uint64_t id_ = 0;
};

// A typed notification with any number of observers, called in the order
// they connected. A slot may disconnect itself or any other slot, connect new
// ones (they first hear the next emission) or destroy the signal while it is
// being called: emission works on a snapshot and skips slots disconnected
// meanwhile.
// Thread: connect, disconnect and emit from any thread; slots run on the
// emitting thread. A slot disconnected from another thread while it runs
// finishes that one call.
template <class... Args>
class Senal {
 public:
  using Ranura = std::function<void(Args...)>;

  Senal() : estado_(std::make_shared<Estado>()) {}
  Senal(const Senal&) = delete;
  Senal& operator=(const Senal&) = delete;

  [[nodiscard]] Conexion conectar(Ranura ranura) {
    auto entrada = std::make_shared<Entrada>();
    entrada->ranura = std::move(ranura);
    std::lock_guard bloqueo(estado_->cerrojo);
    entrada->id = ++estado_->ultimoId;
    estado_->entradas.push_back(entrada);
    return Conexion(estado_, entrada->id);
  }

  void emitir(const Args&... args) const {
    const std::shared_ptr<Estado> estado = estado_;  // survives a slot that destroys the signal
    std::vector<std::shared_ptr<Entrada>> copia;
    {
      std::lock_guard bloqueo(estado->cerrojo);
      copia = estado->entradas;
    }
    for (const auto& entrada : copia) {
      if (entrada->activa.load(std::memory_order_acquire)) entrada->ranura(args...);
    }
  }

  std::size_t observadores() const {
    std::lock_guard bloqueo(estado_->cerrojo);
    return estado_->entradas.size();
  }

 private:
  struct Entrada {
    std::uint64_t id = 0;
    std::atomic<bool> activa{true};
    Ranura ranura;
  };

  struct Estado final : detalle::EstadoSenalBase {
    void quitar(std::uint64_t id) override {
      std::lock_guard bloqueo(cerrojo);
      auto it = std::find_if(entradas.begin(), entradas.end(), [id](const auto& e) { return e->id == id; });
      if (it == entradas.end()) return;
      (*it)->activa.store(false, std::memory_order_release);
      entradas.erase(it);
    }

    mutable std::mutex cerrojo;
    std::uint64_t ultimoId = 0;
    std::vector<std::shared_ptr<Entrada>> entradas;
  };

  std::shared_ptr<Estado> estado_;
};

}  // namespace travia

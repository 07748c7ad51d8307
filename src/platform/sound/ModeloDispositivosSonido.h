#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/DispositivosSonido.h"

namespace travia::plataforma {

namespace detalle {
class BucleSonido;
}

// What the sound server offers, kept current by its change events: outputs,
// inputs, application playback streams and the two defaults. Every getter is a
// snapshot; the first one waits for the first fill (at most `esperaInicial`),
// later ones answer at once. Without a server the lists are empty and the
// connection is retried in the background.
// Thread: every member from any thread except an observer's own call;
// observers run on the sound thread and must only post work or set a flag.
class ModeloDispositivosSonido : public std::enable_shared_from_this<ModeloDispositivosSonido> {
 public:
  static constexpr std::chrono::milliseconds esperaInicial{2000};

  // The process-wide model on the server the environment names. A model made
  // for another server address (tests swap PULSE_SERVER) is replaced.
  static std::shared_ptr<ModeloDispositivosSonido> compartido();
  // A model of its own on `servidor` (none: libpulse's default server).
  static std::shared_ptr<ModeloDispositivosSonido> crear(std::optional<std::string> servidor);

  ~ModeloDispositivosSonido();
  ModeloDispositivosSonido(const ModeloDispositivosSonido&) = delete;
  ModeloDispositivosSonido& operator=(const ModeloDispositivosSonido&) = delete;

  const std::optional<std::string>& servidor() const noexcept;

  // True once connected to the server, waiting at most `espera`.
  bool conectado(std::chrono::milliseconds espera = esperaInicial);

  // In the server's index order.
  std::vector<SumideroSonido> sumideros();
  std::vector<FuenteSonido> fuentes();
  // The inputs that are not the monitor of an output.
  std::vector<FuenteSonido> microfonos();
  std::vector<EntradaSumidero> entradasSumidero();

  // Names; empty when the server names none.
  std::string sumideroPredeterminado();
  std::string fuentePredeterminada();
  // The monitor source of the default output, read from that output's own
  // description rather than through a server alias.
  std::optional<std::string> monitorPredeterminado();

  // Grows by one with every change applied to the lists or the defaults.
  std::uint64_t version();

  // Keeps `alCambiar` called after each change while the handle lives; once
  // the handle is destroyed (off the sound thread) no call is in progress or
  // will start.
  class Suscripcion {
   public:
    Suscripcion() = default;
    ~Suscripcion();
    Suscripcion(Suscripcion&& otra) noexcept;
    Suscripcion& operator=(Suscripcion&& otra) noexcept;
    Suscripcion(const Suscripcion&) = delete;
    Suscripcion& operator=(const Suscripcion&) = delete;

   private:
    friend class ModeloDispositivosSonido;
    Suscripcion(std::weak_ptr<ModeloDispositivosSonido> modelo, std::uint64_t id) : modelo_(std::move(modelo)), id_(id) {}
    std::weak_ptr<ModeloDispositivosSonido> modelo_;
    std::uint64_t id_ = 0;
  };
  [[nodiscard]] Suscripcion observar(std::function<void()> alCambiar);

  struct Impl;
  // For the streams of this folder that play through the model's connection.
  detalle::BucleSonido& bucle();

 private:
  explicit ModeloDispositivosSonido(std::optional<std::string> servidor);
  void arrancar();
  void olvidar(std::uint64_t id);

  std::unique_ptr<Impl> impl_;
};

}  // namespace travia::plataforma

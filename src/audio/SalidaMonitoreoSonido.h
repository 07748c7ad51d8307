#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/CerrojoAudioComposicion.h"
#include "audio/SalidaMonitoreoAudio.h"

namespace travia {

namespace plataforma {
class ModeloDispositivosSonido;
class FlujoReproduccionSonido;
}  // namespace plataforma

// The monitoring bus played on an output of the sound server. A small FIFO
// sits between the mixer's pushes and the server's requests: it is not
// pre-filled, a request it cannot fill plays what there is followed by
// silence (one underflow counted), and when pushes run more than four target
// latencies ahead the oldest samples are skipped so one target remains.
// Thread: iniciar, detener and the device setter from one thread at a time;
// empujar on the mixer queue; rellenar on the sound thread, taking only the
// FIFO lock and allocating nothing; the rest from any thread.
class SalidaMonitoreoSonido final : public SalidaMonitoreoAudio {
 public:
  // A null model means the process-wide one, looked up at each start.
  explicit SalidaMonitoreoSonido(std::shared_ptr<plataforma::ModeloDispositivosSonido> modelo = nullptr);
  ~SalidaMonitoreoSonido() override;

  std::expected<void, ErrorMonitoreo> iniciar() override;
  void detener() override;
  bool activo() const override;
  void empujar(const float* l, const float* r, std::int64_t n) override;
  std::optional<std::string> uidDispositivo() const override;
  void establecerUidDispositivo(std::optional<std::string> uid) override;

  std::int64_t subdesbordes() const;
  // Samples queued and not yet played.
  std::int64_t pendientes() const;

  // What the server's request runs: f frames into l and r.
  void rellenar(float* l, float* r, std::int64_t f);
  // The same, interleaved.
  void rellenarIntercalado(float* lr, std::int64_t f);

 private:
  template <typename Copiar>
  void leerFifo(std::int64_t f, Copiar&& copiar);

  std::shared_ptr<plataforma::ModeloDispositivosSonido> modelo_;
  std::unique_ptr<plataforma::FlujoReproduccionSonido> flujo_;  // start/stop thread only
  std::optional<std::string> uid_;                              // start/stop thread only
  std::atomic<bool> activo_{false};

  // guards: every member below, shared by the mixer queue that fills the FIFO and the device thread that
  // drains it.
  mutable CerrojoAudioComposicion cerrojo_;
  double latenciaObjetivo_ = 0.04;
  std::vector<float> fifoL_;
  std::vector<float> fifoR_;
  std::int64_t lecturaFifo_ = 0;
  std::int64_t subdesbordes_ = 0;
};

}  // namespace travia

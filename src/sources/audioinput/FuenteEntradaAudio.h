#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "audio/capture/ConvertidorAudioCaptura.h"
#include "platform/queues/ColaSerie.h"
#include "sources/FuenteCapturaBase.h"

namespace travia {

namespace plataforma {
class FlujoCapturaSonido;
}

// A microphone or audio interface of the sound server, converted to 48 kHz
// stereo blocks for its mixer channel. Settings: `dispositivo` (the input's
// name; empty follows the server's default input), `canales` and `canal`
// (which channels reach the mix, applied live). Only a change of device
// restarts the capture; a named device that is missing is reported and never
// replaced by another.
// Thread: iniciar, detener and settings from the engine's (main) thread; the
// capture is opened and closed on "quelmara.captura.mic.sesion" and its
// samples arrive on the stream's own thread "quelmara.captura.mic.audio".
class FuenteEntradaAudio final : public FuenteCapturaBase {
 public:
  FuenteEntradaAudio(std::string tipo, const DiccionarioAjustes& ajustes);
  ~FuenteEntradaAudio() override;

  bool tieneVideo() const override { return false; }
  bool tieneAudio() const override { return true; }
  std::optional<plataforma::Imagen> imagenActual() override { return std::nullopt; }
  Tamano tamanoNativo() const override { return {}; }

  void iniciar() override;
  void detener() override;

  // "<device>: <n> canal(es) <rate> Hz" once a capture has opened; empty before.
  std::string formatoDispositivo() const;

 protected:
  void ajustesCambiaron(const DiccionarioAjustes& anteriores) override;

 private:
  void arrancar();
  void construirSesion(const std::string& dispositivo, std::uint64_t generacion);
  void cerrarSesion();
  void recibir(const void* datos, std::size_t bytes, std::int64_t marcos, int canales, std::uint32_t frecuencia,
               std::uint64_t hostNs, std::uint64_t generacion);

  plataforma::ColaSerie colaSesion_{"quelmara.captura.mic.sesion"};
  // Every start and stop moves it on; a stream tagged with an older number is
  // superseded and what it still delivers is dropped.
  std::atomic<std::uint64_t> generacion_{0};
  // The generation of the stream stored as the running session; samples of a
  // stream not (or no longer) stored are dropped.
  std::atomic<std::uint64_t> sesion_{0};
  std::unique_ptr<plataforma::FlujoCapturaSonido> flujo_;  // colaSesion_ only

  // The converter is used on the stream's thread while its mode changes and
  // its reset come from others: each use is one whole step under this lock.
  std::mutex cerrojoConvertidor_;
  ConvertidorAudioCaptura convertidor_;

  mutable std::mutex cerrojoFormato_;
  std::string formatoDispositivo_;
};

}  // namespace travia

#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "audio/capture/ConvertidorAudioCaptura.h"
#include "platform/camera/BackendCamara.h"
#include "platform/queues/ColaSerie.h"
#include "platform/queues/VerificadorSecuencia.h"
#include "sources/FuenteCapturaBase.h"

namespace travia {

namespace plataforma {
class FlujoCapturaSonido;
}

// A camera or capture card: every frame becomes the source's picture, and the
// sound of the same device (its sound-server input on the same bus), when it
// has one and `activar_audio` allows it, is converted into blocks for the
// mixer. Settings: `dispositivo` (a device id; a missing one falls back to
// the first camera), `usar_preajuste` with `preajuste`, or `resolucion` with
// `fps`, and `activar_audio`. Any settings change restarts the capture.
// Whether there is sound is known only once the capture is built, after
// iniciar() has returned: the change is announced (anunciarCambioAudio) so
// the engine connects the mixer then.
// Thread: iniciar, detener and settings from the engine's (main) thread; the
// capture is built and torn down on "quelmara.captura.camara.sesion"; frames
// arrive on the stream's thread "quelmara.captura.camara.video" and samples
// on "quelmara.captura.camara.audio".
class FuenteDispositivoVideo final : public FuenteCapturaBase {
 public:
  FuenteDispositivoVideo(std::string tipo, const DiccionarioAjustes& ajustes);
  ~FuenteDispositivoVideo() override;

  bool tieneAudio() const override { return conAudio_.load(std::memory_order_acquire); }

  void iniciar() override;
  void detener() override;

  // Frames received since creation.
  std::uint64_t fotogramas() const { return fotogramas_.load(std::memory_order_relaxed); }
  // "<device> <w>x<h> <rate> fps" of the running capture; empty before the first.
  std::string formatoActivo() const;
  // Whether a capture runs now.
  bool capturando() const { return sesion_.load(std::memory_order_acquire) != 0; }

 protected:
  void ajustesCambiaron(const DiccionarioAjustes& anteriores) override;

 private:
  void arrancar();
  void parar();
  void construirSesion(const DiccionarioAjustes& ajustes, std::uint64_t generacion);
  void cerrarSesion();  // colaSesion_ only
  bool abrirAudio(const plataforma::DispositivoCamara& dispositivo, std::uint64_t generacion);
  void recibirCuadro(plataforma::CuadroCamara cuadro, std::uint64_t generacion);
  void perderDispositivo(const std::string& nombre, std::uint64_t generacion);

  plataforma::ColaSerie colaSesion_{"quelmara.captura.camara.sesion"};
  TRAVIA_VERIFICADOR_SECUENCIA(enSesion_);
  // Every start and stop moves it on; a build, frame or sample tagged with an
  // older number is superseded and dropped.
  std::atomic<std::uint64_t> generacion_{0};
  // The generation of the capture that runs; 0 when none does.
  std::atomic<std::uint64_t> sesion_{0};
  std::atomic<bool> conAudio_{false};
  std::atomic<std::uint64_t> fotogramas_{0};
  std::unique_ptr<plataforma::FlujoCamara> flujo_;                // colaSesion_ only
  std::unique_ptr<plataforma::FlujoCapturaSonido> flujoAudio_;    // colaSesion_ only

  // Conversions run on the audio thread; the reset comes from the stop.
  std::mutex cerrojoConvertidor_;
  ConvertidorAudioCaptura convertidor_;

  mutable std::mutex cerrojoFormato_;
  std::string formatoActivo_;
};

}  // namespace travia

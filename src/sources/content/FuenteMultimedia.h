#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/clock/MutexHerencia.h"
#include "platform/player/ReproductorMedios.h"
#include "platform/queues/ColaSerie.h"
#include "sources/FuenteCapturaBase.h"
#include "sources/content/ControlReproduccionCaptura.h"

namespace travia {

class ContextoTapMultimedia;

// Orientation applied to every pulled picture so it shows upright.
enum class OrientacionImagen { arriba = 1, abajo = 3, derecha = 6, izquierda = 8 };

// Plays one local media file or one network address ("fuente_multimedia"):
// the compositor pulls the picture due at the moment it draws, the sound
// goes to the mixer through the tap and its pacer. Nothing opens until the
// source is started or its address changes while it plays; every open
// carries a generation, and whatever an older open finishes late is dropped.
// Thread: imagenActual on render threads; estadoReproduccion, duracion and
// posicion from any thread; iniciar, detener, settings and the playback
// commands from the main thread, which queue their work on the main queue.
// Opening runs on the source's own queue.
class FuenteMultimedia : public FuenteCapturaBase, public ControlReproduccionCaptura {
 public:
  FuenteMultimedia(std::string tipo, const DiccionarioAjustes& ajustes);
  ~FuenteMultimedia() override;

  bool tieneVideo() const override { return tieneVideo_.load(); }
  bool tieneAudio() const override { return tieneAudio_.load(); }
  std::optional<plataforma::Imagen> imagenActual() override;
  void iniciar() override;
  void detener() override;

  EstadoReproduccionCaptura estadoReproduccion() const override;
  double duracion() const override;
  double posicion() const override;
  void reproducirPausar() override;
  void reiniciarReproduccion() override;
  void detenerReproduccion() override;
  void siguiente() override {}
  void anterior() override {}
  void buscar(double segundos) override;

  // Called on the main thread when an item ends without looping (the
  // playlist advances with it).
  void establecerAlTerminar(std::function<void()> alTerminar);

  // The playback rate for a `velocidad` setting in percent: 0.01 … 2.0.
  static double tasaDesdeVelocidad(double porcentaje);
  // Pictures taken from the player so far.
  std::int64_t fotogramas() const { return fotogramas_.load(); }
  OrientacionImagen orientacion() const;

  // Our own limit on a network open or a silent read, in seconds.
  static constexpr double kLimiteRed = 15.0;

 protected:
  void ajustesCambiaron(const DiccionarioAjustes& anteriores) override;

 private:
  struct Direccion {
    std::string texto;  // path or URL
    bool local = true;
  };
  std::optional<Direccion> direccionActual() const;
  std::string nombreDe(const Direccion& d) const;
  double tasa() const;

  // Main thread.
  void abrir();
  void cerrar();
  void preparar(std::unique_ptr<plataforma::LectorMedios> lector, const Direccion& dir, std::int64_t gen);
  void reproducirAhora();
  void restaurarSalida();
  void alLlegarAlFinal(std::int64_t gen);
  void alFallar(const plataforma::ErrorMedios& error, std::int64_t gen);
  void alEstarListo(std::int64_t gen);
  void buscarEnJugador(double segundos, bool luegoReproducir);
  void fijarEstado(EstadoReproduccionCaptura estado);
  void reiniciarTap();
  void enPrincipal(std::function<void(FuenteMultimedia&)> tarea);

  // Main-thread state.
  std::shared_ptr<plataforma::ReproductorMedios> jugador_;
  std::shared_ptr<ContextoTapMultimedia> contextoTap_;
  std::shared_ptr<plataforma::CancelacionMedios> aperturaEnCurso_;
  std::shared_ptr<plataforma::ReproductorMedios> salidaPendiente_;
  std::int64_t generacion_ = 0;
  bool quiereReproducir_ = false;
  bool listo_ = false;
  std::function<void()> alTerminar_;

  // Guards what the render thread and the getters read.
  mutable plataforma::MutexHerencia cerrojoVideo_;  // also taken by the render threads
  std::shared_ptr<plataforma::ReproductorMedios> salidaVideo_;
  OrientacionImagen orientacion_ = OrientacionImagen::arriba;
  bool alfa_ = false;
  // The position's source: the player, whose clock runs on from pass to pass while looping.
  std::shared_ptr<plataforma::ReproductorMedios> jugadorPosicion_;
  EstadoReproduccionCaptura estado_ = EstadoReproduccionCaptura::detenido;
  double duracion_ = 0;

  std::atomic<bool> tieneVideo_{true};
  std::atomic<bool> tieneAudio_{true};
  std::atomic<std::int64_t> fotogramas_{0};

  plataforma::ColaSerie colaApertura_{"quelmara.captura.multimedia"};
};

}  // namespace travia

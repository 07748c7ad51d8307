#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock/MutexHerencia.h"
#include "compositor/ContextoRenderComposicion.h"
#include "compositor/EscenaRender.h"
#include "compositor/MotorGraficoComposicion.h"
#include "compositor/RelojCuadros.h"
#include "compositor/transitions/TransicionRender.h"
#include "foundation/FormatoVideo.h"
#include "foundation/Orientacion.h"
#include "platform/queues/VerificadorSecuencia.h"
#include "platform/video/BufferPixeles.h"
#include "platform/video/PoolBuffers.h"

namespace travia {

// A wake of the render thread a whole period or more after its frame's
// deadline: the frames it skipped, and the canvas clock's host time (on the
// system clock, CLOCK_MONOTONIC nanoseconds) from the deadline it missed to
// the wake, so a check can tell what held the thread back then.
struct SaltoCuadros {
  std::uint64_t desdeNs = 0;
  std::uint64_t hastaNs = 0;
  std::int64_t cuadros = 0;
  friend bool operator==(const SaltoCuadros&, const SaltoCuadros&) = default;
};

// A copy of a canvas's running figures.
struct EstadisticasRenderLienzo {
  // How many skips keep their times; cuadrosSaltados counts every skipped frame.
  static constexpr std::size_t kSaltosGuardados = 8;

  std::int64_t fpsObjetivo = 30;
  double fpsReales = 0;
  double tiempoRenderPromedioMs = 0;
  // Over the last max(30, 2 × fps) frames.
  double tiempoRenderMaximoMs = 0;
  std::int64_t cuadrosRenderizados = 0;
  std::int64_t cuadrosSaltados = 0;
  std::int64_t cuadrosSinBuffer = 0;
  // Since the start: the longest render, and the frames whose render took longer than their period.
  double tiempoRenderPeorMs = 0;
  std::int64_t cuadrosLentos = 0;
  // The first kSaltosGuardados skips since the start, in order.
  std::array<SaltoCuadros, kSaltosGuardados> saltos{};
  std::size_t saltosGuardados = 0;
  // 0 before the first frame.
  double porcentajeSaltados() const;
  friend bool operator==(const EstadisticasRenderLienzo&, const EstadisticasRenderLienzo&) = default;
};

// Called on the render thread with the rendered buffer and the frame's ideal
// media-clock time; several subscribers of one format and picture receive
// the very same buffer.
using AlCuadroLienzo = std::function<void(std::shared_ptr<plataforma::BufferPixeles> buffer, double tiempo)>;

// One output picture of the system (horizontal or vertical). While running,
// its own real-time thread wakes once per frame period, makes the program
// (and in studio mode the preview) picture of that frame's ideal time and
// renders it into pooled buffers for the subscribers: one render per format
// and picture, NV12 converted from the BGRA frame when both are wanted (in
// the same pass over the frame).
//
// Each start gets its own run token and interruptible wait, and a new loop
// waits for its predecessor to end before its first frame, so a restart
// never leaves two loops rendering one canvas, even at 1 fps.
//
// Thread: scene, studio and transition operations from the main thread (they
// take cerrojoComposicion and call alCambiarPrograma after releasing it;
// checked in debug builds);
// suscribir/cancelarSuscripcion/estadisticas from any thread; the public
// fields below are guarded by cerrojoComposicion (set them inside
// Compositor::modificar).
class LienzoRender : public std::enable_shared_from_this<LienzoRender> {
 public:
  LienzoRender(Orientacion orientacion, FormatoVideo formato,
               std::shared_ptr<MotorGraficoComposicion> motor = MotorGraficoComposicion::compartido(),
               std::shared_ptr<RelojCuadros> reloj = RelojCuadros::sistema());
  ~LienzoRender();
  LienzoRender(const LienzoRender&) = delete;
  LienzoRender& operator=(const LienzoRender&) = delete;

  const Orientacion orientacion;
  const std::shared_ptr<MotorGraficoComposicion> motor;

  plataforma::ColorRGBA colorFondo{0, 0, 0, 1};
  // The canvas's own transition and length, used when a change names none.
  std::shared_ptr<TransicionRender> transicion;
  double duracionTransicion;
  bool intercambiarAlTransicionar = false;
  // Told the new program scene after it changed, on the caller's thread.
  std::function<void(std::shared_ptr<EscenaRender>)> alCambiarPrograma;

  // Lifecycle.
  void iniciar();
  // Returns once the loop has ended, or after 0.5 s at most.
  void detener();
  // A running canvas restarts at the new size and rate; pools and figures
  // are dropped.
  void establecerFormato(const FormatoVideo& formato);
  bool enMarcha() const;
  FormatoVideo formato() const;
  Tamano tamano() const;

  // Subscriptions. From the next frame on; a frame already in hand may still
  // deliver once after cancelling.
  std::string suscribir(FormatoPixelComposicion formato, bool vistaPrevia, AlCuadroLienzo alCuadro);
  void cancelarSuscripcion(const std::string& id);
  std::size_t suscriptores() const;

  EstadisticasRenderLienzo estadisticas() const;
  void reiniciarEstadisticas();

  // One picture on the caller's thread (program, or preview when asked).
  std::shared_ptr<plataforma::BufferPixeles> renderizar(double tiempo, FormatoPixelComposicion formato,
                                                         bool vistaPrevia);

  // Program, preview and studio mode. Times are media-clock seconds.
  std::shared_ptr<EscenaRender> escenaPrograma() const;
  std::shared_ptr<EscenaRender> escenaVistaPrevia() const;
  bool modoEstudio() const;
  void cambiarEscena(std::shared_ptr<EscenaRender> escena, std::shared_ptr<TransicionRender> transicion = nullptr,
                     std::optional<double> duracion = std::nullopt, std::optional<double> en = std::nullopt);
  void establecerModoEstudio(bool activo);
  void establecerVistaPrevia(std::shared_ptr<EscenaRender> escena);
  void transicionarAPrograma(std::shared_ptr<TransicionRender> transicion = nullptr,
                             std::optional<double> duracion = std::nullopt, std::optional<double> en = std::nullopt);
  void moverBarraT(double posicion, std::optional<double> en = std::nullopt);
  void soltarBarraT();
  std::optional<double> progresoTransicion(double en) const;
  bool enTransicion() const;
  // Sources heard on program: the program scene's, then during a transition
  // those only the outgoing scene has.
  std::vector<std::shared_ptr<FuenteMedios>> fuentesActivasConAudio() const;

  // The finished canvas pictures of a frame; they advance and end transitions.
  // Thread: holds cerrojoComposicion while it builds.
  plataforma::Imagen imagenPrograma(double tiempo);
  plataforma::Imagen imagenVistaPrevia(double tiempo);

 private:
  struct Suscripcion {
    std::string id;
    FormatoPixelComposicion formato;
    bool vistaPrevia;
    AlCuadroLienzo alCuadro;
  };
  // BGRA subscriptions first, so an NV12 one can be converted from the BGRA
  // picture already made; otherwise in the order they came.
  using ListaSuscripciones = std::vector<Suscripcion>;
  // The last `capacidad` values of a figure, kept without allocating once sized.
  class Ventana {
   public:
    void dimensionar(std::size_t capacidad);
    void agregar(double valor);
    void quitarPrimero();
    std::size_t tamano() const { return cuantos_; }
    double primero() const { return valores_[inicio_]; }
    double operator[](std::size_t i) const { return valores_[(inicio_ + i) % valores_.size()]; }

   private:
    std::vector<double> valores_;
    std::size_t inicio_ = 0;
    std::size_t cuantos_ = 0;
  };
  struct TransicionEnCurso {
    std::shared_ptr<EscenaRender> de;
    std::shared_ptr<EscenaRender> a;
    std::shared_ptr<TransicionRender> transicion;
    double inicio = 0;
    double duracion = 0;
    std::optional<double> manual;
  };
  struct Ejecucion;

  static void bucle(std::weak_ptr<LienzoRender> lienzo, std::shared_ptr<Ejecucion> ejecucion,
                    std::shared_ptr<RelojCuadros> reloj);
  void procesarCuadro(double tiempo);
  std::shared_ptr<plataforma::PoolBuffers> pool(FormatoPixelComposicion formato, bool vistaPrevia, int minimo);
  bool iniciarTransicion(std::shared_ptr<EscenaRender> de, std::shared_ptr<EscenaRender> a,
                         std::shared_ptr<TransicionRender> t, double duracion, double inicio);
  void terminarEnCurso();
  plataforma::Imagen composicionAjustada(const std::shared_ptr<EscenaRender>& escena,
                                         ContextoRenderComposicion& contexto) const;
  void avisarPrograma(const std::shared_ptr<EscenaRender>& escena);
  // The threads the next frame may spread over (0: the whole pool) after
  // one that took `segundos`: one while it has time to spare, as work a
  // thread does alone costs less than the same work handed to workers that
  // wake for it; the whole pool once it nears the deadline.
  void elegirHilos(double segundos, std::int64_t fps);

  const std::shared_ptr<RelojCuadros> reloj_;
  // Render thread only (procesarCuadro).
  int hilosCuadro_ = 0;
  // The sequence of the scene, studio and transition operations.
  TRAVIA_VERIFICADOR_SECUENCIA(principal_);

  // Guarded by cerrojoComposicion.
  FormatoVideo formato_;
  std::shared_ptr<EscenaRender> escenaPrograma_;
  std::shared_ptr<EscenaRender> escenaVistaPrevia_;
  bool modoEstudio_ = false;
  std::optional<TransicionEnCurso> enCurso_;
  std::array<std::shared_ptr<plataforma::PoolBuffers>, 4> pools_;

  // guards: suscripciones_. Replaced whole on every change, so a frame reads
  // the list it took without copying it or holding the lock. This lock and
  // cerrojoEst_ are taken by the real-time render thread and by ordinary
  // ones, so they lend the render thread's priority to their holder.
  mutable plataforma::MutexHerencia cerrojoSuscripciones_;
  std::shared_ptr<const ListaSuscripciones> suscripciones_ = std::make_shared<const ListaSuscripciones>();

  // guards: ejecucion_ and ultima_; never held while a loop is waited for.
  mutable std::mutex cerrojoHilo_;
  std::shared_ptr<Ejecucion> ejecucion_;  // the running loop, if any
  std::shared_ptr<Ejecucion> ultima_;     // the last one started, maybe still ending

  // guards: est_, tiemposRender_ and instantesCuadro_: the render times of the
  // last max(30, 2 × fps) frames and the ideal times of the frames of the
  // last second (as many at most), sized with the format.
  mutable plataforma::MutexHerencia cerrojoEst_;
  EstadisticasRenderLienzo est_;
  Ventana tiemposRender_;
  Ventana instantesCuadro_;
  void reiniciarEstadisticasBajoCerrojo(std::int64_t fps);
  // The frames rendered in the second before `ahora`, never more than the rate; under cerrojoEst_.
  double cuadrosUltimoSegundo(double ahora) const;
};

// Owns the two canvases.
// Thread: main thread; modificar from any thread.
class Compositor {
 public:
  Compositor(std::shared_ptr<MotorGraficoComposicion> motor = MotorGraficoComposicion::compartido(),
             FormatoVideo horizontal = FormatoVideo::horizontal, FormatoVideo vertical = FormatoVideo::vertical);

  const std::shared_ptr<MotorGraficoComposicion> motor;
  const std::shared_ptr<LienzoRender> horizontal;
  const std::shared_ptr<LienzoRender> vertical;
  // Whether iniciar starts the vertical canvas.
  bool verticalActivo = true;

  const std::shared_ptr<LienzoRender>& lienzo(Orientacion orientacion) const;
  void iniciar();
  void detener();

  // Runs a multi-step edit of scenes and canvases as one step for the render
  // threads: under cerrojoComposicion, released also when the body throws.
  template <class F>
  static decltype(auto) modificar(F&& cuerpo) {
    std::scoped_lock cerrojo(cerrojoComposicion());
    return std::forward<F>(cuerpo)();
  }
};

}  // namespace travia

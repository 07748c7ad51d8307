/*
 * Runs the render loop of a canvas and keeps its program, preview and transition state. iniciar
 * detaches a thread that sleeps until a frame's deadline and calls procesarCuadro, which builds
 * the pictures under cerrojoComposicion, renders them after releasing it and hands the buffers to
 * the subscribers. Scene operations change the same state under that lock, so a frame sees a
 * change whole or not at all. The lock is taken again by nested calls and therefore has to be
 * re-entrant. Compositor pairs a horizontal and a vertical canvas on one engine.
 */
#include "compositor/LienzoRender.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <thread>

#include "compositor/FuncionesComposicion.h"
#include "compositor/transitions/CatalogoTransiciones.h"
#include "compositor/transitions/TransicionDesvanecer.h"
#include "foundation/Reloj.h"
#include "foundation/Uuid.h"
#include "platform/clock/Hilo.h"
#include "platform/image/PoolTrabajadores.h"

namespace travia {

using plataforma::BufferPixeles;
using plataforma::Imagen;
using plataforma::Rect;

double EstadisticasRenderLienzo::porcentajeSaltados() const {
  // The total is rendered plus skipped frames: 97 rendered and 3 skipped give 3. The casts keep
  // the division from being done in integers.
  const auto total = cuadrosRenderizados + cuadrosSaltados;
  return total == 0 ? 0 : static_cast<double>(cuadrosSaltados) / static_cast<double>(total) * 100;
}

// One start of the render loop: its own run flag and wait, so stopping one
// run can never be undone by the next start, and the end that a successor
// waits for.
struct LienzoRender::Ejecucion {
  // Goes from true to false and is not set again; a restart makes a new Ejecucion instead.
  std::atomic<bool> corriendo{true};
  plataforma::EsperaInterrumpible espera;
  // The run started before this one, waited for by bucle and then released, so finished runs do
  // not pile up in a chain.
  std::shared_ptr<Ejecucion> anterior;
  // Until the loop stores its id this holds the default value, which equals no running thread's
  // id.
  std::atomic<std::thread::id> hilo{};
  std::mutex cerrojo;
  std::condition_variable fin;
  bool terminada = false;

  void terminar() {
    {
      // The flag changes under the lock that esperarFin holds while testing it, so the
      // notification cannot slip in between its test and its wait.
      std::scoped_lock c(cerrojo);
      terminada = true;
    }
    fin.notify_all();
  }
  // True once the loop has ended; gives up at `limite` or when `abandonar` says so.
  template <class Pred>
  bool esperarFin(std::chrono::steady_clock::duration limite, Pred abandonar) {
    std::unique_lock c(cerrojo);
    // The deadline is fixed once, so the short waits and early wake-ups below do not extend it.
    const auto hasta = std::chrono::steady_clock::now() + limite;
    while (!terminada && !abandonar()) {
      const auto ahora = std::chrono::steady_clock::now();
      if (ahora >= hasta) break;
      // Short slices, so `abandonar` is looked at again soon.
      fin.wait_until(c, std::min(hasta, ahora + std::chrono::milliseconds(5)));
    }
    // Reports the flag rather than the reason for leaving: a loop that ended right at the deadline
    // still counts as ended.
    return terminada;
  }
};

namespace {

// Four pools at most: (BGRA, NV12) × (program, preview).
std::size_t clavePool(FormatoPixelComposicion f, bool vistaPrevia) {
  // BGRA program is 0, BGRA preview 1, NV12 program 2 and NV12 preview 3. The same key indexes
  // pools_ and the buffers of a frame, both arrays of four.
  return (f == FormatoPixelComposicion::nv12 ? 2u : 0u) + (vistaPrevia ? 1u : 0u);
}

Imagen transparente(double w, double h) { return imagenColorComposicion({0, 0, 0, 0}, Rect(0, 0, w, h)); }

// Whether a subscriber wants picture v (true for preview) in NV12. Outside studio mode a preview
// subscription counts as a program one, as in procesarCuadro. It is a template because the list
// type is private to LienzoRender.
template <class Lista>
bool quiereNV12(const Lista& subs, bool v, bool estudio) {
  return std::any_of(subs.begin(), subs.end(), [&](const auto& s) {
    return s.formato == FormatoPixelComposicion::nv12 && (s.vistaPrevia && estudio) == v;
  });
}

}  // namespace

// A null engine or clock is replaced by the shared engine or the system clock, so the rest of the
// class uses both without checking.
LienzoRender::LienzoRender(Orientacion o, FormatoVideo f, std::shared_ptr<MotorGraficoComposicion> m,
                           std::shared_ptr<RelojCuadros> r)
    : orientacion(o),
      motor(m ? std::move(m) : MotorGraficoComposicion::compartido()),
      transicion(TransicionRender::crear<TransicionDesvanecer>()),
      duracionTransicion(CatalogoTransiciones::duracionPorDefecto),
      reloj_(r ? std::move(r) : RelojCuadros::sistema()),
      formato_(f) {
  // No lock is needed yet: no other thread can know the object. The call also sizes the two
  // windows, which have no storage until then.
  reiniciarEstadisticasBajoCerrojo(f.fps);
}

LienzoRender::~LienzoRender() {
  // The loop holds the canvas only weakly and ends at its next wake-up; this
  // only makes that wake-up come at once.
  std::scoped_lock c(cerrojoHilo_);
  if (ejecucion_) {
    ejecucion_->corriendo = false;
    ejecucion_->espera.interrumpir();
  }
}

// ---------------------------------------------------------------- lifecycle

void LienzoRender::iniciar() {
  std::scoped_lock c(cerrojoHilo_);
  // A second start while a run is current does nothing.
  if (ejecucion_) return;
  auto e = std::make_shared<Ejecucion>();
  // ultima_ still names the previous run after detener has emptied ejecucion_, and that is how the
  // new loop finds the one it must wait for.
  e->anterior = ultima_;
  ejecucion_ = e;
  ultima_ = e;
  // The thread shares ownership of its run and clock but holds the canvas weakly, so it can
  // outlive the canvas. weak_from_this needs a canvas owned by a shared_ptr; otherwise the loop
  // finds nothing to lock and ends.
  std::thread(&LienzoRender::bucle, weak_from_this(), e, reloj_).detach();
}

void LienzoRender::detener() {
  std::shared_ptr<Ejecucion> e;
  {
    std::scoped_lock c(cerrojoHilo_);
    // Taking the run out under the lock means that of two concurrent stops one gets it and the
    // other returns at once.
    e = std::move(ejecucion_);
    ejecucion_.reset();
  }
  if (!e) return;
  // The flag is cleared before the wait is interrupted, so a loop that wakes sees it and leaves
  // without rendering another frame.
  e->corriendo = false;
  e->espera.interrumpir();
  // A subscriber that stops the canvas from its own callback must not wait for itself.
  if (e->hilo.load() == std::this_thread::get_id()) return;
  // If the time runs out the loop may still be in a frame; a later start then waits for it through
  // anterior.
  e->esperarFin(std::chrono::milliseconds(500), [] { return false; });
}

bool LienzoRender::enMarcha() const {
  std::scoped_lock c(cerrojoHilo_);
  return ejecucion_ != nullptr;
}

void LienzoRender::establecerFormato(const FormatoVideo& f) {
  // The loop reads its rate once at its start, so a running canvas has to be stopped and started
  // again for the new one to count. A stopped canvas stays stopped.
  const bool corria = enMarcha();
  if (corria) detener();
  {
    std::scoped_lock c(cerrojoComposicion());
    formato_ = f;
    // Pools have the old size; emptying the slots makes pool create new ones from formato_ on the
    // next request.
    pools_ = {};
  }
  {
    std::scoped_lock c(cerrojoEst_);
    reiniciarEstadisticasBajoCerrojo(f.fps);
  }
  if (corria) iniciar();
}

FormatoVideo LienzoRender::formato() const {
  std::scoped_lock c(cerrojoComposicion());
  return formato_;
}

Tamano LienzoRender::tamano() const {
  const FormatoVideo f = formato();
  return {static_cast<double>(f.ancho), static_cast<double>(f.alto)};
}

void LienzoRender::bucle(std::weak_ptr<LienzoRender> debil, std::shared_ptr<Ejecucion> e,
                         std::shared_ptr<RelojCuadros> reloj) {
  // Stored before any frame, so that detener called from a subscriber's callback recognises its
  // own thread.
  e->hilo = std::this_thread::get_id();
  std::string nombre = "Quelmara.Composicion.";
  std::int64_t fps = 1;
  // The canvas is locked just for this block. Holding it during the wait for the predecessor would
  // keep it alive all that time.
  if (auto l = debil.lock()) {
    nombre += textoDe(l->orientacion);
  }
  plataforma::nombrarHiloActual(nombre);
  plataforma::intentarTiempoReal();

  // A predecessor that outlived its stop's wait may still be in its last
  // frame: never render beside it. The wait is not cut short by our own
  // stop, because a successor of ours counts on our end meaning theirs.
  if (e->anterior) {
    e->anterior->esperarFin(std::chrono::hours(24 * 365), [] { return false; });
    e->anterior.reset();
  }
  if (auto l = debil.lock()) {
    fps = l->formato().fps;
  } else {
    // Every way out of the loop function has to mark the end, or a successor would keep waiting.
    e->terminar();
    return;
  }

  const double periodo = 1e9 / static_cast<double>(std::max<std::int64_t>(fps, 1));
  // Deadlines count from this instant.
  const std::uint64_t inicio = reloj->ahoraNs();
  std::uint64_t n = 0;
  while (e->corriendo) {
    // Computed from the start rather than by adding periods, so rounding does not build up. At 50
    // fps the period is 20 ms and frame 3 is due at 60 ms.
    const std::uint64_t limite = inicio + static_cast<std::uint64_t>(static_cast<double>(n) * periodo);
    // A true result from the wait ends the loop; the flag is tested again for a stop that came
    // just as the deadline passed.
    if (reloj->esperarHasta(limite, e->espera) || !e->corriendo) break;
    const std::uint64_t ahora = reloj->ahoraNs();
    std::uint64_t s = n;
    std::uint64_t hostCuadro = limite;
    auto lienzo = debil.lock();
    if (!lienzo) break;
    if (ahora > limite && static_cast<double>(ahora - limite) / periodo >= 1) {
      // Whole periods of delay are dropped instead of being rendered in a burst. At 50 fps, waking
      // at 110 ms for frame 3, due at 60 ms, gives 50 / 20 = 2.5, so k is 2: frame 5, due at 100
      // ms, is rendered and frame 6 comes next.
      const auto k = static_cast<std::uint64_t>(static_cast<double>(ahora - limite) / periodo);
      {
        std::scoped_lock c(lienzo->cerrojoEst_);
        auto& est = lienzo->est_;
        est.cuadrosSaltados += static_cast<std::int64_t>(k);
        // Once the array is full, later skips still add to cuadrosSaltados but leave no times.
        if (est.saltosGuardados < est.saltos.size()) {
          est.saltos[est.saltosGuardados++] = {limite, ahora, static_cast<std::int64_t>(k)};
        }
      }
      s = n + k;
      hostCuadro = inicio + static_cast<std::uint64_t>(static_cast<double>(s) * periodo);
    }
    // The picture is made for the frame's ideal time, not for the moment of waking, so motion
    // stays even when wake-ups jitter.
    lienzo->procesarCuadro(Reloj::desdeHost(hostCuadro));
    // Let go before sleeping, so the loop does not keep the canvas alive. This may be the last
    // owner, in which case the canvas is destroyed here; what follows touches just the run and the
    // clock, which the thread owns.
    lienzo.reset();
    n = s + 1;
  }
  e->terminar();
}

// ---------------------------------------------------------------- frames

std::string LienzoRender::suscribir(FormatoPixelComposicion f, bool vistaPrevia, AlCuadroLienzo alCuadro) {
  std::string id = nuevoUuidTexto();
  Suscripcion nueva{id, f, vistaPrevia, std::move(alCuadro)};
  std::scoped_lock c(cerrojoSuscripciones_);
  // The list is copied and the copy changed, so a frame still walking the old list is not
  // disturbed.
  auto lista = std::make_shared<ListaSuscripciones>(*suscripciones_);
  // A BGRA subscription goes before the first one of another format: BGRA, NV12 plus a new BGRA
  // gives BGRA, BGRA, NV12. An NV12 one goes to the end.
  const auto donde = f == FormatoPixelComposicion::bgra
                         ? std::find_if(lista->begin(), lista->end(),
                                        [](const Suscripcion& s) { return s.formato != FormatoPixelComposicion::bgra; })
                         : lista->end();
  lista->insert(donde, std::move(nueva));
  suscripciones_ = std::move(lista);
  return id;
}

void LienzoRender::cancelarSuscripcion(const std::string& id) {
  std::shared_ptr<const ListaSuscripciones> anterior;  // its callbacks are let go outside the lock
  std::scoped_lock c(cerrojoSuscripciones_);
  auto lista = std::make_shared<ListaSuscripciones>(*suscripciones_);
  // An unknown id removes nothing, so cancelling twice is harmless.
  std::erase_if(*lista, [&](const Suscripcion& s) { return s.id == id; });
  anterior = std::exchange(suscripciones_, std::move(lista));
}

std::size_t LienzoRender::suscriptores() const {
  std::scoped_lock c(cerrojoSuscripciones_);
  return suscripciones_->size();
}

std::shared_ptr<plataforma::PoolBuffers> LienzoRender::pool(FormatoPixelComposicion f, bool vistaPrevia, int minimo) {
  std::scoped_lock c(cerrojoComposicion());
  auto& p = pools_[clavePool(f, vistaPrevia)];
  // Created on first use at the current format. `minimo` counts just then; a later call gets the
  // existing pool whatever it asks for.
  if (!p) {
    p = motor->crearPool(static_cast<int>(formato_.ancho), static_cast<int>(formato_.alto), tipoCV(f), minimo);
  }
  return p;
}

void LienzoRender::procesarCuadro(double tiempo) {
  const double t0 = Reloj::ahora();
  std::shared_ptr<const ListaSuscripciones> lista;
  {
    std::scoped_lock c(cerrojoSuscripciones_);
    // Taking the pointer is enough: a published list is replaced, not edited, and this reference
    // keeps its callbacks alive for the frame.
    lista = suscripciones_;
  }
  const ListaSuscripciones& subs = *lista;
  bool estudio = false;
  Imagen programa;
  std::optional<Imagen> previa;
  std::int64_t fps = 1;
  const plataforma::PoolTrabajadores::Limite limite(hilosCuadro_);
  {
    std::scoped_lock c(cerrojoComposicion());
    estudio = modoEstudio_;
    fps = formato_.fps;
    // Built even without subscribers, because building the program picture is also what ends a
    // transition whose time is up.
    programa = imagenPrograma(tiempo);
    // The preview is built just when studio mode is on and someone asked for it.
    if (estudio && std::any_of(subs.begin(), subs.end(), [](const Suscripcion& s) { return s.vistaPrevia; })) {
      previa = imagenVistaPrevia(tiempo);
    }
  }

  // One slot per format and picture. The first subscriber of a kind fills it and later ones reuse
  // it; after a failure it stays empty and the next subscriber of that kind tries again.
  std::array<std::shared_ptr<BufferPixeles>, 4> buffers;
  std::int64_t sinBuffer = 0;
  // The NV12 buffer of picture v when it will be converted from the BGRA one.
  auto hermanoNV12 = [&](bool v) -> std::shared_ptr<BufferPixeles> {
    // Null when nobody wants the NV12 picture or no buffer can be had. The BGRA one is then
    // rendered alone, and an NV12 subscriber further down tries for its own buffer.
    if (!quiereNV12(subs, v, estudio)) return nullptr;
    const auto p = pool(FormatoPixelComposicion::nv12, v, 6);
    return p ? motor->sacarBuffer(*p, 16) : nullptr;
  };
  for (const auto& s : subs) {
    // Outside studio mode a preview subscriber gets the program picture, and shares its buffer.
    const bool v = s.vistaPrevia && estudio;
    auto& buffer = buffers[clavePool(s.formato, v)];
    if (!buffer) {
      auto p = pool(s.formato, v, 6);
      std::shared_ptr<BufferPixeles> nuevo = p ? motor->sacarBuffer(*p, 16) : nullptr;
      if (!nuevo) {
        // Counted once per subscriber left without a buffer, not once per frame.
        ++sinBuffer;
        continue;
      }
      const auto& hermano = buffers[clavePool(FormatoPixelComposicion::bgra, v)];
      const Imagen& imagen = v && previa ? *previa : programa;
      bool ok = false;
      if (s.formato == FormatoPixelComposicion::nv12 && hermano) {
        ok = motor->convertir(*hermano, *nuevo);
      } else if (auto convertido = s.formato == FormatoPixelComposicion::bgra ? hermanoNV12(v) : nullptr) {
        // The NV12 sibling is converted from this frame anyway: made with it.
        ok = motor->renderizarYConvertir(imagen, *nuevo, *convertido);
        // Filling the NV12 slot now lets the NV12 subscribers later in the list find it ready.
        if (ok) buffers[clavePool(FormatoPixelComposicion::nv12, v)] = std::move(convertido);
      } else {
        ok = motor->renderizar(imagen, *nuevo);
      }
      if (!ok) continue;
      buffer = std::move(nuevo);
    }
    // No lock of the canvas is held here, so a callback may subscribe, cancel or stop it.
    if (s.alCuadro) s.alCuadro(buffer, tiempo);
  }

  // The measured time includes the subscribers' callbacks, so a slow one raises the render figures
  // and can change the choice of threads.
  const double t1 = Reloj::ahora();
  elegirHilos(t1 - t0, fps);
  std::scoped_lock c(cerrojoEst_);
  const double t2 = Reloj::ahora();
  est_.cuadrosRenderizados += 1;
  est_.cuadrosSinBuffer += sinBuffer;
  tiemposRender_.agregar((t1 - t0) * 1000);
  // The time has just been added, so the window is not empty: element 0 exists and the average
  // below does not divide by zero.
  double suma = 0, maximo = tiemposRender_[0];
  for (std::size_t i = 0; i < tiemposRender_.tamano(); ++i) {
    suma += tiemposRender_[i];
    maximo = std::max(maximo, tiemposRender_[i]);
  }
  est_.tiempoRenderPromedioMs = suma / static_cast<double>(tiemposRender_.tamano());
  est_.tiempoRenderMaximoMs = maximo;
  // Kept apart from the window's maximum, which forgets a slow frame once enough newer ones have
  // pushed it out.
  est_.tiempoRenderPeorMs = std::max(est_.tiempoRenderPeorMs, (t1 - t0) * 1000);
  if (t1 - t0 > 1.0 / static_cast<double>(std::max<std::int64_t>(fps, 1))) ++est_.cuadrosLentos;
  while (instantesCuadro_.tamano() > 0 && tiempo - instantesCuadro_.primero() >= 1) instantesCuadro_.quitarPrimero();
  // Times a second old or more were dropped just before, so the window covers the last second.
  instantesCuadro_.agregar(tiempo);
  est_.fpsReales = cuadrosUltimoSegundo(std::max(t2, tiempo));
}

double LienzoRender::cuadrosUltimoSegundo(double ahora) const {
  if (instantesCuadro_.tamano() == 0) return 0;
  // Frames are counted by their ideal times, a whole period apart, over a second that holds at most the rate's
  // worth of them (ending at the newest one); their finishing times jitter, and at 30 fps 31 of those can fall
  // within one second. A canvas that stops rendering drops to 0 within a second.
  const double periodo = 1.0 / static_cast<double>(std::max<std::int64_t>(est_.fpsObjetivo, 1));
  const double ultimo = instantesCuadro_[instantesCuadro_.tamano() - 1];
  // At 30 fps with the newest frame at 10 s, the second bound is 9.0167: frames from 9.0333 to 10
  // count, which is 30, and the one at 9 is left out. The half period keeps rounding from deciding
  // about that frame.
  const double desde = std::max(ahora - 1, ultimo - 1 + periodo / 2);
  int recientes = 0;
  for (std::size_t i = 0; i < instantesCuadro_.tamano(); ++i) recientes += instantesCuadro_[i] > desde ? 1 : 0;
  return recientes;
}

void LienzoRender::elegirHilos(double segundos, std::int64_t fps) {
  const double periodo = 1.0 / static_cast<double>(std::max<std::int64_t>(fps, 1));
  // The two thresholds lie apart so the choice does not flip on every frame. At 50 fps, one thread
  // gives way to the pool above 10 ms. With four threads, a frame of 1.4 ms counts as at most 5.6
  // ms of work, below the 6 ms limit, and goes back to one.
  if (hilosCuadro_ == 1) {
    if (segundos > 0.5 * periodo) hilosCuadro_ = 0;
  } else if (segundos * motor->dispositivo().hilos() < 0.3 * periodo) {
    // Shared by several, a frame cost at most this many times its time.
    hilosCuadro_ = 1;
  }
}

// Draws on the same pools and transition state as the loop, so a time past the end of a transition
// ends it for the running canvas too. Returns null when there is no pool or buffer, or when
// rendering fails.
std::shared_ptr<BufferPixeles> LienzoRender::renderizar(double tiempo, FormatoPixelComposicion f, bool vistaPrevia) {
  Imagen imagen;
  {
    std::scoped_lock c(cerrojoComposicion());
    imagen = vistaPrevia ? imagenVistaPrevia(tiempo) : imagenPrograma(tiempo);
  }
  auto p = pool(f, vistaPrevia, 6);
  if (!p) return nullptr;
  auto buffer = motor->sacarBuffer(*p, 24);
  if (!buffer || !motor->renderizar(imagen, *buffer)) return nullptr;
  return buffer;
}

EstadisticasRenderLienzo LienzoRender::estadisticas() const {
  std::scoped_lock c(cerrojoEst_);
  EstadisticasRenderLienzo r = est_;
  // Worked out again on the copy, since the stored value dates from the last frame and would stay
  // high on a stopped canvas.
  r.fpsReales = cuadrosUltimoSegundo(Reloj::ahora());
  return r;
}

void LienzoRender::reiniciarEstadisticas() {
  // Read before cerrojoEst_ is taken, because formato takes cerrojoComposicion and the two locks
  // are kept from nesting.
  const std::int64_t fps = formato().fps;
  std::scoped_lock c(cerrojoEst_);
  reiniciarEstadisticasBajoCerrojo(fps);
}

void LienzoRender::reiniciarEstadisticasBajoCerrojo(std::int64_t fps) {
  est_ = EstadisticasRenderLienzo{};
  est_.fpsObjetivo = fps;
  // 60 fps gives 120 places and 10 fps gives 30, so a second of frame times fits with room to
  // spare.
  const auto capacidad = static_cast<std::size_t>(std::max<std::int64_t>(30, 2 * fps));
  tiemposRender_.dimensionar(capacidad);
  instantesCuadro_.dimensionar(capacidad);
}

void LienzoRender::Ventana::dimensionar(std::size_t capacidad) {
  // At least one place, so the remainders taken by the window's size do not divide by zero.
  valores_.assign(std::max<std::size_t>(capacidad, 1), 0.0);
  inicio_ = 0;
  cuantos_ = 0;
}

void LienzoRender::Ventana::agregar(double valor) {
  if (cuantos_ == valores_.size()) quitarPrimero();
  // The values form a ring. With three places, the oldest at 2 and two in use, the new one goes to
  // (2 + 2) % 3 = 1. A full window has already dropped its oldest.
  valores_[(inicio_ + cuantos_) % valores_.size()] = valor;
  ++cuantos_;
}

// Needs a window that is not empty, as the unsigned count would wrap below 0. The stored value
// stays until it is overwritten.
void LienzoRender::Ventana::quitarPrimero() {
  inicio_ = (inicio_ + 1) % valores_.size();
  --cuantos_;
}

// ---------------------------------------------------------------- program and preview

std::shared_ptr<EscenaRender> LienzoRender::escenaPrograma() const {
  std::scoped_lock c(cerrojoComposicion());
  return escenaPrograma_;
}

std::shared_ptr<EscenaRender> LienzoRender::escenaVistaPrevia() const {
  std::scoped_lock c(cerrojoComposicion());
  return escenaVistaPrevia_;
}

bool LienzoRender::modoEstudio() const {
  std::scoped_lock c(cerrojoComposicion());
  return modoEstudio_;
}

// Called under cerrojoComposicion with the program scene already changed and any earlier
// transition ended. A false result therefore means a plain cut.
bool LienzoRender::iniciarTransicion(std::shared_ptr<EscenaRender> de, std::shared_ptr<EscenaRender> a,
                                     std::shared_ptr<TransicionRender> t, double duracion, double inicio) {
  if (!t) return false;
  // A length of the transition's own wins over the one asked for.
  const double d = t->duracionPropia().value_or(duracion);
  // Written as !(d > 0) so that NaN is refused along with zero and negatives; the progress divides
  // by this length.
  if (!de || de == a || t->esInstantanea() || !(d > 0)) return false;
  t->comenzar(inicio);
  enCurso_ = TransicionEnCurso{std::move(de), std::move(a), std::move(t), inicio, d, std::nullopt};
  return true;
}

void LienzoRender::terminarEnCurso() {
  if (!enCurso_) return;
  // The transition is moved out first because the reset would drop it, and enCurso_ is already
  // empty when its terminar runs.
  auto t = std::move(enCurso_->transicion);
  enCurso_.reset();
  t->terminar();
}

void LienzoRender::avisarPrograma(const std::shared_ptr<EscenaRender>& escena) {
  std::function<void(std::shared_ptr<EscenaRender>)> aviso;
  {
    std::scoped_lock c(cerrojoComposicion());
    // The callback is copied under the lock and called without it, so it may take locks of its own
    // and another thread may replace it meanwhile.
    aviso = alCambiarPrograma;
  }
  if (aviso) aviso(escena);
}

void LienzoRender::cambiarEscena(std::shared_ptr<EscenaRender> escena, std::shared_ptr<TransicionRender> t,
                                 std::optional<double> duracion, std::optional<double> en) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  // Read before waiting for the lock, so a busy render thread does not push the start back.
  const double inicio = en.value_or(Reloj::ahora());
  {
    std::scoped_lock c(cerrojoComposicion());
    // In studio mode the scene goes to preview alone: the transition arguments are unused and
    // nobody is told, as the program stays as it was.
    if (modoEstudio_) {
      escenaVistaPrevia_ = std::move(escena);
      return;
    }
    if (!t) t = transicion;
    const double d = duracion.value_or(duracionTransicion);
    auto anterior = escenaPrograma_;
    // Ended before the next one begins: both may be the canvas's own transition object, whose
    // terminar must not come after its new comenzar. The new blend starts from the full program
    // scene, not from the half-mixed picture.
    terminarEnCurso();
    escenaPrograma_ = escena;
    iniciarTransicion(std::move(anterior), escena, std::move(t), d, inicio);
  }
  avisarPrograma(escena);
}

void LienzoRender::establecerModoEstudio(bool activo) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  std::scoped_lock c(cerrojoComposicion());
  modoEstudio_ = activo;
  // Entering studio mode with an empty preview starts it from the program. Leaving keeps the
  // preview for the next time.
  if (activo && !escenaVistaPrevia_) escenaVistaPrevia_ = escenaPrograma_;
}

void LienzoRender::establecerVistaPrevia(std::shared_ptr<EscenaRender> escena) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  std::scoped_lock c(cerrojoComposicion());
  escenaVistaPrevia_ = std::move(escena);
}

void LienzoRender::transicionarAPrograma(std::shared_ptr<TransicionRender> t, std::optional<double> duracion,
                                         std::optional<double> en) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const double inicio = en.value_or(Reloj::ahora());
  std::shared_ptr<EscenaRender> nueva;
  {
    std::scoped_lock c(cerrojoComposicion());
    if (!modoEstudio_ || !escenaVistaPrevia_) return;
    nueva = escenaVistaPrevia_;
    auto anterior = escenaPrograma_;
    if (!t) t = transicion;
    const double d = duracion.value_or(duracionTransicion);
    terminarEnCurso();
    escenaPrograma_ = nueva;
    // With nothing on program before, the new scene simply appears and the preview stays as it is.
    if (anterior) {
      iniciarTransicion(anterior, nueva, std::move(t), d, inicio);
      // The outgoing scene becomes the preview, so a second call takes it back. Without the swap
      // both sides show the same scene.
      if (intercambiarAlTransicionar) escenaVistaPrevia_ = anterior;
    }
  }
  avisarPrograma(nueva);
}

void LienzoRender::moverBarraT(double posicion, std::optional<double> en) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const double inicio = en.value_or(Reloj::ahora());
  std::shared_ptr<EscenaRender> cambio;
  {
    std::scoped_lock c(cerrojoComposicion());
    // The first move makes the take; later ones only set the position. If an automatic transition
    // is running, this takes it over and the clock no longer drives it.
    if (!enCurso_) {
      if (!modoEstudio_ || !escenaVistaPrevia_ || escenaVistaPrevia_ == escenaPrograma_) return;
      auto anterior = escenaPrograma_;
      escenaPrograma_ = escenaVistaPrevia_;
      // The program changed here like on any take, so whoever follows the
      // program's sound hears about it.
      cambio = escenaPrograma_;
      // The least length of 1 ms keeps a duration of 0 from being refused, since the bar sets the
      // pace here. An instant transition or an empty program still ends in a cut.
      iniciarTransicion(anterior, escenaPrograma_, transicion, std::max(0.001, duracionTransicion), inicio);
    }
    // Tested again because the start above may have been refused. NaN becomes 0, as clamp would
    // let it through.
    if (enCurso_) enCurso_->manual = std::isnan(posicion) ? 0.0 : std::clamp(posicion, 0.0, 1.0);
  }
  if (cambio) avisarPrograma(cambio);
}

void LienzoRender::soltarBarraT() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  std::shared_ptr<EscenaRender> programa;
  {
    std::scoped_lock c(cerrojoComposicion());
    if (!enCurso_ || !enCurso_->manual) return;
    // Released at 0.7 the take is undone and the outgoing scene returns; at 1 it stands. This
    // reads `de` before terminarEnCurso clears it.
    if (*enCurso_->manual < 1) escenaPrograma_ = enCurso_->de;
    terminarEnCurso();
    programa = escenaPrograma_;
  }
  // Either the old scene is back on program or the outgoing one is no longer
  // heard: both change what sounds on program.
  avisarPrograma(programa);
}

std::optional<double> LienzoRender::progresoTransicion(double en) const {
  std::scoped_lock c(cerrojoComposicion());
  if (!enCurso_) return std::nullopt;
  if (enCurso_->manual) return enCurso_->manual;
  // A transition begun at 10 s and lasting 2 s is at 0.25 at 10.5 s. A start still to come gives
  // 0. Asking does not end a transition, so 1 is returned until a frame is built.
  return std::clamp((en - enCurso_->inicio) / enCurso_->duracion, 0.0, 1.0);
}

bool LienzoRender::enTransicion() const {
  std::scoped_lock c(cerrojoComposicion());
  return enCurso_.has_value();
}

std::vector<std::shared_ptr<FuenteMedios>> LienzoRender::fuentesActivasConAudio() const {
  std::scoped_lock c(cerrojoComposicion());
  std::vector<std::shared_ptr<FuenteMedios>> lista;
  // During a transition escenaPrograma_ is already the incoming scene, so its sources come first.
  if (escenaPrograma_) lista = escenaPrograma_->fuentesConAudio(true);
  if (enCurso_ && enCurso_->de) {
    for (auto& f : enCurso_->de->fuentesConAudio(true)) {
      // A source present in both scenes is listed once, so it is not heard twice.
      if (std::find(lista.begin(), lista.end(), f) == lista.end()) lista.push_back(std::move(f));
    }
  }
  return lista;
}

Imagen LienzoRender::composicionAjustada(const std::shared_ptr<EscenaRender>& escena,
                                         ContextoRenderComposicion& c) const {
  const double W = static_cast<double>(formato_.ancho), H = static_cast<double>(formato_.alto);
  if (!escena) return transparente(W, H);
  Imagen imagen = escena->componer(c);
  const double w = escena->tamano.ancho, h = escena->tamano.alto;
  // A scene without width or height is left unscaled, as the ratios below would divide by zero.
  if ((w != W || h != H) && w > 0 && h > 0) {
    // The smaller ratio fits the whole scene in and centres it. A 1000 × 1000 scene on 1920 × 1080
    // is scaled by 1.08 to 1080 × 1080 and moved 420 to the right. Scaling comes first, so the
    // shift is in canvas pixels.
    const double s = std::min(W / w, H / h);
    imagen = imagen.transformada(plataforma::Transformacion::escala(s, s).seguidaDe(
        plataforma::Transformacion::traslacion((W - w * s) / 2, (H - h * s) / 2)));
  }
  return imagen;
}

Imagen LienzoRender::imagenPrograma(double tiempo) {
  std::scoped_lock c(cerrojoComposicion());
  const double W = static_cast<double>(formato_.ancho), H = static_cast<double>(formato_.alto);
  const Rect lienzo(0, 0, W, H);
  ContextoRenderComposicion ctx(motor, tiempo, {W, H}, static_cast<int>(formato_.fps));
  const Imagen fondo = imagenColorComposicion(colorFondo, lienzo);
  Imagen imagen;
  if (enCurso_) {
    // A position set by the bar replaces the clock. Before the start time this is negative and is
    // raised to 0 for the mix, which shows the outgoing side.
    const double p = enCurso_->manual ? *enCurso_->manual : (tiempo - enCurso_->inicio) / enCurso_->duracion;
    if (p >= 1) {
      // Copied first, because terminarEnCurso destroys the record that holds it.
      auto a = enCurso_->a;
      terminarEnCurso();
      imagen = composicionAjustada(a, ctx).sobre(fondo);
    } else {
      // Both sides are laid over the background before mixing, so the bands around a fitted scene
      // take part in the blend as background rather than as transparency.
      const Imagen A = composicionAjustada(enCurso_->de, ctx).sobre(fondo);
      const Imagen B = composicionAjustada(enCurso_->a, ctx).sobre(fondo);
      imagen = enCurso_->transicion->mezclar(A, B, std::max(p, 0.0), ctx);
    }
  } else {
    imagen = composicionAjustada(escenaPrograma_, ctx);
  }
  // Fills what a scene or a mix left transparent and cuts off what reaches past the canvas.
  return imagen.sobre(fondo).recortada(lienzo);
}

Imagen LienzoRender::imagenVistaPrevia(double tiempo) {
  std::scoped_lock c(cerrojoComposicion());
  // Outside studio mode there is no separate preview, so the program stands in for it, with its
  // transition.
  if (!modoEstudio_) return imagenPrograma(tiempo);
  const double W = static_cast<double>(formato_.ancho), H = static_cast<double>(formato_.alto);
  const Rect lienzo(0, 0, W, H);
  ContextoRenderComposicion ctx(motor, tiempo, {W, H}, static_cast<int>(formato_.fps));
  const Imagen fondo = imagenColorComposicion(colorFondo, lienzo);
  // An empty preview shows plain background, not the program.
  if (!escenaVistaPrevia_) return fondo;
  return composicionAjustada(escenaVistaPrevia_, ctx).sobre(fondo).recortada(lienzo);
}

// ---------------------------------------------------------------- Compositor

Compositor::Compositor(std::shared_ptr<MotorGraficoComposicion> m, FormatoVideo h, FormatoVideo v)
    : motor(m ? std::move(m) : MotorGraficoComposicion::compartido()),
      horizontal(std::make_shared<LienzoRender>(Orientacion::horizontal, h, motor)),
      vertical(std::make_shared<LienzoRender>(Orientacion::vertical, v, motor)) {}

const std::shared_ptr<LienzoRender>& Compositor::lienzo(Orientacion o) const {
  return o == Orientacion::horizontal ? horizontal : vertical;
}

void Compositor::iniciar() {
  horizontal->iniciar();
  if (verticalActivo) vertical->iniciar();
}

void Compositor::detener() {
  horizontal->detener();
  // Stopped whatever verticalActivo says, as it may have changed since the start; stopping an idle
  // canvas returns at once. The waits follow one another, so this can take about a second.
  vertical->detener();
}

}  // namespace travia

/*
 * Builds the engine, joins its parts and keeps them in step with the saved documents. The
 * documents hold the profile and the collection; the reconciler turns them into live sources and
 * scenes, which the compositor and the mixer render. A collection change comes back through a
 * callback into sincronizar, which reconciles, redraws the views and refreshes the active audio,
 * while a profile change goes to alCambiarPerfil. Observers hear of it through notificar, which
 * gathers the aspects changed in one turn of the main queue. State belongs to the main sequence,
 * and work arriving from elsewhere is posted there with a weak pointer. Much of the public
 * interface only forwards to a part.
 */
#include "engine/MotorTravia.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <string_view>

#include "audio/MezcladorAudio.h"
#include "engine/audio/AudioGlobal.h"
#include "engine/audio/CanalesMotor.h"
#include "engine/documents/DocumentosMotor.h"
#include "engine/editing/ElementosMotor.h"
#include "engine/editing/EscenasMotor.h"
#include "engine/editing/ManipulacionLienzo.h"
#include "engine/editing/MenuElemento.h"
#include "engine/editing/SeleccionMotor.h"
#include "engine/reconcile/Reconciliacion.h"
#include "engine/sessions/PerdidasMotor.h"
#include "foundation/Enumeracion.h"
#include "foundation/Idioma.h"
#include "foundation/documents/ArchivoDocumento.h"
#include "output/encoding/SesionCodificacion.h"
#include "platform/codec/SesionCompresionH264.h"
#include "platform/queues/ColaPrincipal.h"

namespace travia {
namespace {

// Delay handed to despuesDe between two beats of programarReloj. The loss watch and the check for
// cut scenes run at this pace even with nothing on air.
constexpr double kPeriodoReloj = 0.5;

// Guards motorActual, which actual() reads without requiring the main sequence.
std::mutex cerrojoActual;
// Weak, so this global never keeps an engine alive. A second engine built later replaces the first
// here.
std::weak_ptr<MotorTravia> motorActual;

}  // namespace

// Built in two steps because weak_from_this gives an empty pointer until a shared_ptr owns the
// object. Done in the constructor, construir would hand out weak pointers that never lock, and the
// tasks it posts would quietly do nothing.
std::shared_ptr<MotorTravia> MotorTravia::crear(DependenciasMotor dependencias) {
  std::shared_ptr<MotorTravia> motor(new MotorTravia(std::move(dependencias)));
  motor->construir();
  return motor;
}

// The mixer takes its monitor from the member, since the parameter has already been moved from.
// Members are initialised in the order the class declares them, so dependencias_ has to be
// declared before mezclador_.
MotorTravia::MotorTravia(DependenciasMotor dependencias)
    : dependencias_(std::move(dependencias)), mezclador_(MezcladorAudio::crear(dependencias_.monitor)) {}

// Releases what the engine holds; stopping is detenerTodo's job. The mixer
// may outlive the engine in a view's hands, so its callback must not call
// back into freed memory: it holds the session table weakly. The device
// loading still running is waited for as the audio part goes.
MotorTravia::~MotorTravia() = default;

// The order matters. The documents come first because the profile gives the canvases their
// formats; the parts come before the first sincronizar, which dereferences reconciliador_ and
// audio_; the clock is armed last, because its beat uses perdidas_ as well.
void MotorTravia::construir() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const std::weak_ptr<void> vida = weak_from_this();
  // Warnings from the documents take the posted avisar, so one raised while this object is still
  // being built is shown later from the main queue, not in the middle of construction.
  documentos_ = std::make_unique<DocumentosMotor>(DocumentosMotor::Contexto{
      .alCambiarPerfil = [this](const Perfil& anterior) { alCambiarPerfil(anterior); },
      .alCambiarColeccion = [this](const Coleccion&) { sincronizar(); },
      .avisar = [this](AvisoMotor::Redaccion redactar) { avisar(std::move(redactar)); },
      .vida = vida,
  });
  // Shown before the first sincronizar so that a nesting refused there is added to these warnings.
  // It needs only aviso_ and the signals, not the parts built further down.
  recogerAvisosDocumentos();
  const Perfil& perfil = documentos_->perfil();

  // A graphics engine given by the caller wins; otherwise the shared one is used.
  auto motorGrafico = dependencias_.motorGrafico ? dependencias_.motorGrafico : MotorGraficoComposicion::compartido();
  compositor_ = std::make_unique<Compositor>(motorGrafico, perfil.video.horizontal, perfil.video.vertical);
  compositor_->verticalActivo = perfil.video.verticalActivo;
  {
    std::lock_guard guardia(cerrojoActual);
    motorActual = weak_from_this();
  }
  // Every session encodes the same mixed block. The lock covers only the
  // copy of the list; the encode runs outside it, on a scratch list that is
  // reused block after block.
  mezclador_->establecerAlBloque(
      [debil = std::weak_ptr<TablaSesiones>(sesiones_), copia = TablaSesiones::Lista()](const BloqueAudio& bloque) mutable {
        // An empty lock means the table went with its engine while the mixer lives on; the block
        // is then dropped.
        auto tabla = debil.lock();
        if (!tabla) return;
        tabla->copiarEn(copia);
        for (const auto& sesion : copia) sesion->recibirAudio(bloque);
        // Emptied at once so the scratch list does not hold on to its sessions until the next
        // block arrives.
        copia.clear();
      });
  construirPartes();
  audio_->aplicarMonitoreo();
  sincronizar();
  escenas_->aplicarModoEstudioGuardado();
  audio_->aplicarAudioGlobal();
  // Started only after the first pass and the global audio, so rendering and mixing begin with the
  // saved collection already in place.
  compositor_->iniciar();
  mezclador_->iniciar();
  audio_->cargarDispositivos();
  Compositor::modificar([&] {
    for (const Orientacion o : {Orientacion::horizontal, Orientacion::vertical}) {
      compositor_->lienzo(o)->alCambiarPrograma = [debil = weak_from_this()](const std::shared_ptr<EscenaRender>&) {
        // The handler only posts, so actualizarAudioActivo runs on the main queue whichever thread
        // changed the programme.
        plataforma::ColaPrincipal::async([debil] {
          if (auto motor = debil.lock()) motor->actualizarAudioActivo();
        });
      };
    }
  });
  // Covers the programme scenes put in place before the handlers above were set, for which no
  // change will be reported.
  actualizarAudioActivo();
  programarReloj();
  // The language changes on the main queue; the warning shown is written again in the new one.
  idioma_ = Idioma::compartido().cambioActual().conectar([this](IdiomaApp) {
    if (aviso_.redactarDeNuevo()) notificar(Aspectos::aviso);
  });
}

// Each part is handed references to parts made before it: escenas_ needs seleccion_ and audio_,
// elementos_ needs escenas_, and manipulacion_ and menu_ need elementos_. Moving one up would
// dereference an empty pointer, so a new part goes after everything it uses.
void MotorTravia::construirPartes() {
  const std::weak_ptr<void> vida = weak_from_this();
  auto notificarCambio = [this](Aspectos aspectos) { notificar(aspectos); };
  // Shows the warning in the same turn, unlike the avisar given to the documents, which posts it.
  auto avisarAhora = [this](AvisoMotor::Redaccion redactar) { avisarYa(std::move(redactar)); };
  auto sincronizarTodo = [this] { sincronizar(); };
  reconciliador_ = std::make_unique<Reconciliador>(
      *compositor_, *mezclador_, dependencias_.fabrica,
      // A camera learns whether it has sound only once its capture runs, after
      // the pass that started it; it asks for another pass, which connects it.
      [debil = weak_from_this()] {
        // Posted rather than called, so the new pass starts as a task of its own and never nests
        // inside the one still running.
        plataforma::ColaPrincipal::async([debil] {
          if (auto motor = debil.lock()) motor->sincronizar();
        });
      },
      [debil = weak_from_this()](const Uuid& fuente, const std::optional<std::string>& aviso) {
        // A missing or empty warning is not passed on, so listeners of avisosFuentes_ receive text
        // that is not blank.
        if (!aviso || aviso->empty()) return;
        // The id and the text are copied into the task, because the references are only good for
        // the length of this call.
        plataforma::ColaPrincipal::async([debil, fuente, texto = *aviso] {
          if (auto motor = debil.lock()) motor->avisosFuentes_.emitir(fuente, texto);
        });
      });
  const ObjetosVivos& vivos = reconciliador_->vivos();
  audio_ = std::make_unique<AudioGlobal>(AudioGlobal::Contexto{
      .documentos = *documentos_,
      .compositor = *compositor_,
      .mezclador = *mezclador_,
      .fabrica = dependencias_.fabrica,
      .entradas = dependencias_.entradas,
      .salidas = dependencias_.salidas,
      .notificar = notificarCambio,
      .incrementarVersion = [this](Aspectos aspectos) { incrementarVersion(aspectos); },
      .vida = vida,
  });
  canales_ = std::make_unique<CanalesMotor>(*documentos_, *mezclador_);
  seleccion_ = std::make_unique<SeleccionMotor>(*documentos_, notificarCambio);
  escenas_ = std::make_unique<EscenasMotor>(EscenasMotor::Contexto{
      .documentos = *documentos_,
      .compositor = *compositor_,
      .vivos = vivos,
      .seleccion = *seleccion_,
      .audio = *audio_,
      .avisar = avisarAhora,
      .sincronizar = sincronizarTodo,
      .reconectarVistas = [this] { reconectarVistas(); },
      .vida = vida,
  });
  elementos_ = std::make_unique<ElementosMotor>(ElementosMotor::Contexto{
      .documentos = *documentos_,
      .compositor = *compositor_,
      .vivos = vivos,
      .escenas = *escenas_,
      .seleccion = *seleccion_,
      .sincronizar = sincronizarTodo,
      .vida = vida,
  });
  manipulacion_ = std::make_unique<ManipulacionLienzo>(ManipulacionLienzo::Contexto{
      .vivos = vivos, .escenas = *escenas_, .elementos = *elementos_, .seleccion = *seleccion_});
  menu_ = std::make_unique<MenuElemento>(MenuElemento::Contexto{
      .documentos = *documentos_,
      .compositor = *compositor_,
      .seleccion = *seleccion_,
      .elementos = *elementos_,
      .pedirAgregarFuente = [this](Orientacion o) { pedidosAgregarFuente_.emitir(o); },
      .abrirFiltros = [this](const Uuid& fuente) { establecerFiltrosDe(fuente); },
      .abrirPropiedades = [this](const Uuid& fuente) { establecerPropiedadesDe(fuente); },
      .vida = vida,
  });
  // Loss warnings are tied to a cause: the first callback shows one under that string, and the
  // second takes it back by the same string. Both post to the main queue, so they need not be
  // called from the main sequence.
  perdidas_ = std::make_unique<PerdidasMotor>(
      *mezclador_, *compositor_, *sesiones_,
      [this](std::string causa, Redaccion texto) { avisarMientras(std::move(causa), std::move(texto)); },
      [this](std::string causa, Redaccion fin) { retirarAviso(std::move(causa), std::move(fin)); });
}

// Returns a strong pointer, so the engine cannot go while the caller holds it, or null when none
// has been built or the last one is gone.
std::shared_ptr<MotorTravia> MotorTravia::actual() {
  std::lock_guard guardia(cerrojoActual);
  return motorActual.lock();
}

Conexion MotorTravia::suscribirCambios(ObservadorCambios observador) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return cambios_.conectar(std::move(observador));
}

std::uint64_t MotorTravia::cambiosVersion() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return cambiosVersion_;
}

// Joins the changes of one turn into a single emission. A non-empty pendientes_ doubles as the
// sign that a task is already posted: notifying aviso and then coleccion posts once, and observers
// get both aspects in one call. Observers therefore run later, never inside the method that made
// the change.
void MotorTravia::notificar(Aspectos aspectos) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const bool yaProgramada = pendientes_ != Aspectos::ninguno;
  pendientes_ |= aspectos;
  if (yaProgramada) return;
  plataforma::ColaPrincipal::async([debil = weak_from_this()] {
    auto motor = debil.lock();
    if (!motor) return;
    // Cleared before emitting, so an observer that notifies in turn posts a new task instead of
    // leaving bits that nobody delivers. The version is read now: if it went from 7 to 9 in the
    // same turn, observers get one call with 9.
    const Aspectos juntos = std::exchange(motor->pendientes_, Aspectos::ninguno);
    motor->cambios_.emitir(juntos, motor->cambiosVersion_);
  });
}

// The only place where the version moves. Warnings, windows and the live state call notificar
// directly, so they reach observers with the number unchanged.
void MotorTravia::incrementarVersion(Aspectos aspectos) {
  ++cambiosVersion_;
  notificar(aspectos);
}

const std::optional<std::string>& MotorTravia::aviso() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return aviso_.texto();
}

void MotorTravia::descartarAviso() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (aviso_.descartar()) notificar(Aspectos::aviso);
}

// Can be called off the main sequence, as the text is moved into a main-queue task. If the engine
// is gone by the time it runs, the warning is dropped.
void MotorTravia::avisar(std::string texto) {
  plataforma::ColaPrincipal::async([debil = weak_from_this(), texto = std::move(texto)]() mutable {
    if (auto motor = debil.lock()) motor->avisarYa(std::move(texto));
  });
}

void MotorTravia::avisar(AvisoMotor::Redaccion redactar) {
  plataforma::ColaPrincipal::async([debil = weak_from_this(), redactar = std::move(redactar)]() mutable {
    if (auto motor = debil.lock()) motor->avisarYa(std::move(redactar));
  });
}

// The cause travels with the warning so that retirarAviso can later find it. It is passed with
// sumar false, so it does not ask to be added to the warning on screen.
void MotorTravia::avisarMientras(std::string causa, AvisoMotor::Redaccion redactar) {
  plataforma::ColaPrincipal::async(
      [debil = weak_from_this(), causa = std::move(causa), redactar = std::move(redactar)]() mutable {
        if (auto motor = debil.lock()) motor->avisarYa(std::move(redactar), false, std::move(causa));
      });
}

void MotorTravia::retirarAviso(std::string causa, AvisoMotor::Redaccion fin) {
  plataforma::ColaPrincipal::async([debil = weak_from_this(), causa = std::move(causa), fin = std::move(fin)] {
    auto motor = debil.lock();
    if (!motor) return;
    if (motor->aviso_.retirar(causa)) motor->notificar(Aspectos::aviso);
    // Sent whether or not the warning was still on screen, for instance after the user dismissed
    // it. An empty fin means there is nothing to say at the end.
    if (fin) motor->avisosTerminados_.emitir(fin());
  });
}

// Keeps the function that writes the text, not just the text, so a change of language can write it
// again. Listeners of avisosMostrados_ get the text at once, while the aviso aspect waits for the
// next main-queue task.
void MotorTravia::avisarYa(AvisoMotor::Redaccion redactar, bool sumar, std::string causa) {
  const std::string texto = aviso_.poner(std::move(redactar), sumar, std::move(causa));
  notificar(Aspectos::aviso);
  avisosMostrados_.emitir(texto);
}

void MotorTravia::avisarYa(std::string texto, bool sumar) {
  // Plain text is wrapped in a function that returns it unchanged, so a language change leaves it
  // as it was given.
  avisarYa([texto = std::move(texto)] { return texto; }, sumar);
}

void MotorTravia::recogerAvisosDocumentos() {
  auto avisos = tomarRedaccionesDocumentos();
  // Without this an empty list would put up a blank warning.
  if (avisos.empty()) return;
  avisarYa([avisos = std::move(avisos)] {
    std::string texto;
    // One warning per line, with no break before the first: A and B become A, a line break, then
    // B. Each is written by its own function, so the joined text also follows the language.
    for (const auto& a : avisos) texto += (texto.empty() ? "" : "\n") + a();
    return texto;
  });
}

bool MotorTravia::mostrarAjustes() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return mostrarAjustes_;
}

void MotorTravia::establecerMostrarAjustes(bool mostrar) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  // Setting the same value wakes nobody, so an observer that writes back what it has just read
  // does not start an endless round of notifications.
  if (mostrarAjustes_ == mostrar) return;
  mostrarAjustes_ = mostrar;
  notificar(Aspectos::ventanas);
}

std::optional<Uuid> MotorTravia::propiedadesDe() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return propiedadesDe_;
}

// An empty optional clears the source. The settings, properties and filters share the ventanas
// aspect, so an observer has to read all three to learn which one changed.
void MotorTravia::establecerPropiedadesDe(std::optional<Uuid> fuente) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (propiedadesDe_ == fuente) return;
  propiedadesDe_ = fuente;
  notificar(Aspectos::ventanas);
}

std::optional<Uuid> MotorTravia::filtrosDe() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return filtrosDe_;
}

void MotorTravia::establecerFiltrosDe(std::optional<Uuid> fuente) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (filtrosDe_ == fuente) return;
  filtrosDe_ = fuente;
  notificar(Aspectos::ventanas);
}

const EstadoVivo& MotorTravia::estadoVivo() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return estadoVivo_;
}

bool MotorTravia::transmitiendo() const { return estadoVivo().transmitiendo; }
bool MotorTravia::grabando() const { return estadoVivo().grabando; }

// alCambiarPerfil and the clock read this state to decide whether the canvases may change format
// and whether a tic is due, so whoever starts or ends a show or a recording must keep it current.
void MotorTravia::establecerEstadoVivo(EstadoVivo estado) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (estadoVivo_ == estado) return;
  estadoVivo_ = std::move(estado);
  notificar(Aspectos::estadoVivo);
}

TablaSesiones& MotorTravia::sesiones() { return *sesiones_; }

Compositor& MotorTravia::compositor() { return *compositor_; }
MezcladorAudio& MotorTravia::mezclador() { return *mezclador_; }

std::shared_ptr<FuenteMedios> MotorTravia::fuenteViva(const Uuid& id) const { return vivos().fuente(id); }

const ObjetosVivos& MotorTravia::vivos() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return reconciliador_->vivos();
}

// Views are held weakly and belong to their creators. Expired entries are swept here so the list
// does not grow. Nothing looks for duplicates: a view registered twice is redrawn twice in each
// pass.
void MotorTravia::registrarVista(const std::shared_ptr<VistaLienzo>& vista) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  std::erase_if(vistas_, [](const auto& v) { return v.expired(); });
  vistas_.push_back(vista);
}

void MotorTravia::retirarVista(const VistaLienzo* vista) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  std::erase_if(vistas_, [&](const auto& v) {
    auto fuerte = v.lock();
    // A view calling from its own destructor can no longer be locked, so its entry goes by the
    // first test; a living one is matched by address.
    return !fuerte || fuerte.get() == vista;
  });
}

// The canvas's own format: a format saved while on air applies only once
// idle, and the views must draw what the canvas renders.
FormatoVideo MotorTravia::formato(Orientacion o) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return compositor_->lienzo(o)->formato();
}

AjustesSalidaParaServicio MotorTravia::ajustesParaServicio(Orientacion o) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  // Saved values are 64-bit and the result takes int. Out-of-range values are pinned, not wrapped:
  // 3000000000 becomes 2147483647.
  auto entero = [](std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  };
  // The saved format, not the running one: the checks judge what the next show will send, and a format saved
  // while on air applies only once idle.
  const Perfil& p = documentos_->perfil();
  const FormatoVideo& f = o == Orientacion::horizontal ? p.video.horizontal : p.video.vertical;
  AjustesSalidaParaServicio a;
  a.ancho = entero(f.ancho);
  a.alto = entero(f.alto);
  a.fps = entero(f.fps);
  a.bitrateVideoKbps = entero(p.salida.bitrateVideoKbps);
  a.bitrateAudioKbps = entero(p.salida.bitrateAudioKbps);
  a.intervaloClaveSegundos = p.salida.intervaloClaveSegundos;
  a.perfil = std::string(textoDe(p.salida.perfil));
  return a;
}

std::string MotorTravia::codificadorDelEquipo() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return plataforma::SesionCompresionH264::codificadorDelEquipo();
}

void MotorTravia::detenerTodo() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  // The documents first: finishing recordings may take long enough for the session to cut the program
  // short, and the last change must not be lost with it.
  documentos_->guardarYa();
  // Streams end and recordings are finished while the canvases and the mixer still run.
  if (alDetener) alDetener();
  compositor_->detener();
  mezclador_->detener();
  // The sources come after the compositor and the mixer, which have by now been told to stop using
  // them.
  for (const auto& [id, fuente] : vivos().fuentes) fuente->detener();
  audio_->detener();
}

// Brings the live objects into line with the documents. Reconciling comes first because the views
// and the active audio depend on what it leaves behind. The version goes up on every pass, even
// one asked for by a camera with the collection unchanged.
void MotorTravia::sincronizar() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  // A nesting refused joins a warning still shown (the documents' own, at
  // start) rather than hiding it.
  if (auto redactar = reconciliador_->reconciliar(documentos_->coleccion(), documentos_->perfil())) {
    avisarYa(std::move(redactar), /*sumar=*/true);
  }
  incrementarVersion(Aspectos::coleccion);
  // A view may unregister itself while redrawing.
  const auto vistas = vistas_;
  for (const auto& debil : vistas) {
    if (auto vista = debil.lock()) vista->dibujarSeleccion();
  }
  actualizarAudioActivo();
}

void MotorTravia::reconectarVistas() {
  // Loops over a copy, so a view that registers or retires itself while reconnecting does not
  // invalidate the iteration.
  const auto vistas = vistas_;
  for (const auto& debil : vistas) {
    if (auto vista = debil.lock()) {
      vista->desconectar();
      vista->conectar();
    }
  }
}

// Runs once the documents already hold the new profile, with the old one as argument. Each block
// compares its own section, so that changing only the bitrate does not touch canvases or audio
// devices.
void MotorTravia::alCambiarPerfil(const Perfil& anterior) {
  const Perfil& nuevo = documentos_->perfil();
  // On air or recording, the canvases are left alone. If 1920x1080 is saved as 1280x720 during a
  // recording, formato still returns 1920x1080 while ajustesParaServicio already gives 1280x720.
  if (anterior.video != nuevo.video && !estadoVivo_.transmitiendo && !estadoVivo_.grabando) {
    compositor_->horizontal->establecerFormato(nuevo.video.horizontal);
    compositor_->vertical->establecerFormato(nuevo.video.vertical);
    compositor_->verticalActivo = nuevo.video.verticalActivo;
    // Only the vertical canvas can be turned on and off by the profile; the horizontal one just
    // takes its new format.
    if (nuevo.video.verticalActivo) {
      compositor_->vertical->iniciar();
    } else {
      compositor_->vertical->detener();
    }
    // Follows the format change so that the pass works with the canvases as they now are.
    sincronizar();
  }
  if (anterior.audio.escritorio != nuevo.audio.escritorio || anterior.audio.microfono != nuevo.audio.microfono) {
    audio_->aplicarAudioGlobal();
  }
  if (anterior.audio.dispositivoMonitoreo != nuevo.audio.dispositivoMonitoreo) audio_->aplicarMonitoreo();
  // Needs a stream running: with only a recording in progress, a new bitrate does not reach the
  // sessions. They are told from a copy of the list, outside the table's lock.
  if (estadoVivo_.transmitiendo && anterior.salida.bitrateVideoKbps != nuevo.salida.bitrateVideoKbps) {
    TablaSesiones::Lista copia;
    sesiones_->copiarEn(copia);
    // Pinned at zero below as well, unlike the conversion in ajustesParaServicio: -5 becomes 0,
    // and 3000000000 becomes 2147483647.
    const auto kbps =
        static_cast<int>(std::clamp<std::int64_t>(nuevo.salida.bitrateVideoKbps, 0, std::numeric_limits<int>::max()));
    for (const auto& sesion : copia) sesion->cambiarBitrate(kbps);
  }
  // Raised for every profile change, even when none of the blocks above applied.
  incrementarVersion(Aspectos::perfil);
}

// Re-armed after each beat rather than a fixed repeating timer, so it runs on
// whatever drives the main queue, a test's own clock included.
void MotorTravia::programarReloj() {
  // The weak pointer is what ends the chain: once the engine is gone the pending beat returns
  // without arming another. detenerTodo does not stop it. Calling this a second time would start a
  // second chain beside the first.
  plataforma::ColaPrincipal::despuesDe(kPeriodoReloj, [debil = weak_from_this()] {
    auto motor = debil.lock();
    if (!motor) return;
    // The tic exists for what changes with time on air, so an idle engine does not raise the
    // version twice per unit of delay.
    if (motor->estadoVivo_.transmitiendo || motor->estadoVivo_.grabando) motor->incrementarVersion(Aspectos::tic);
    motor->perdidas_->vigilar();
    if (auto redactar = motor->reconciliador_->avisoEscenasCortadas(motor->documentos_->coleccion()))
      motor->avisarYa(std::move(redactar), /*sumar=*/true);
    // Armed at the end, so beats never overlap; the real gap is the period plus the time the beat
    // took.
    motor->programarReloj();
  });
}

// ---------------------------------------------------------------- delegated to the parts

const Perfil& MotorTravia::perfil() const { return documentos_->perfil(); }
// The engine's reaction is not here but in alCambiarPerfil, the callback given to the documents.
// Code added to this forwarder would be missed by establecerPerfil and by the parts, which use the
// documents directly.
bool MotorTravia::modificarPerfil(const std::function<void(Perfil&)>& cambio) {
  return documentos_->modificarPerfil(cambio);
}
bool MotorTravia::establecerPerfil(Perfil nuevo) { return documentos_->establecerPerfil(std::move(nuevo)); }
const Coleccion& MotorTravia::coleccion() const { return documentos_->coleccion(); }
// As with the profile, the follow-up belongs in the collection callback, which runs sincronizar.
bool MotorTravia::modificarColeccion(const std::function<void(Coleccion&)>& cambio) {
  return documentos_->modificarColeccion(cambio);
}
bool MotorTravia::establecerColeccion(Coleccion nueva) { return documentos_->establecerColeccion(std::move(nueva)); }
void MotorTravia::guardarYa() { documentos_->guardarYa(); }

Orientacion MotorTravia::lienzoEditado() const { return seleccion_->lienzoEditado(); }
void MotorTravia::establecerLienzoEditado(Orientacion o) { seleccion_->establecerLienzoEditado(o); }
std::optional<Uuid> MotorTravia::seleccion(Orientacion o) const { return seleccion_->seleccion(o); }
void MotorTravia::establecerSeleccion(Orientacion o, std::optional<Uuid> elemento) {
  seleccion_->establecerSeleccion(o, elemento);
}

std::int64_t MotorTravia::fotogramasDescartadosCodificador(Orientacion o, std::optional<bool> transmision) const {
  return perdidas_->fotogramasDescartadosCodificador(o, transmision);
}

const std::vector<DispositivoSimple>& MotorTravia::entradasAudio() const { return audio_->entradasAudio(); }
const std::vector<DispositivoSimple>& MotorTravia::salidasAudio() const { return audio_->salidasAudio(); }
// Called at the end of each sincronizar and, through a posted task, when a canvas changes its
// programme.
void MotorTravia::actualizarAudioActivo() { audio_->actualizarAudioActivo(); }

std::vector<std::shared_ptr<CanalAudioMezcla>> MotorTravia::canalesVisibles() const {
  return canales_->canalesVisibles();
}
std::optional<DefinicionFuente> MotorTravia::definicionDeCanal(const CanalAudioMezcla& canal) const {
  return canales_->definicionDeCanal(canal);
}
void MotorTravia::guardarCanal(const CanalAudioMezcla& canal) { canales_->guardarCanal(canal); }

std::vector<DefinicionEscena> MotorTravia::escenas(Orientacion o) const { return escenas_->escenas(o); }
std::optional<Uuid> MotorTravia::escenaActual(Orientacion o) const { return escenas_->escenaActual(o); }
std::optional<Uuid> MotorTravia::escenaEditada(Orientacion o) const { return escenas_->escenaEditada(o); }
std::shared_ptr<TransicionRender> MotorTravia::transicionActual() const { return escenas_->transicionActual(); }
double MotorTravia::duracionTransicion() const { return escenas_->duracionTransicion(); }
void MotorTravia::elegirEscena(const Uuid& escena, Orientacion en) { escenas_->elegirEscena(escena, en); }
void MotorTravia::transicionar(Orientacion o) { escenas_->transicionar(o); }
void MotorTravia::alternarModoEstudio() { escenas_->alternarModoEstudio(); }
Uuid MotorTravia::agregarEscena(Orientacion o, std::optional<std::string> nombre) {
  return escenas_->agregarEscena(o, std::move(nombre));
}
void MotorTravia::duplicarEscena(const Uuid& escena) { escenas_->duplicarEscena(escena); }
void MotorTravia::quitarEscena(const Uuid& escena) { escenas_->quitarEscena(escena); }
void MotorTravia::renombrarEscena(const Uuid& escena, const std::string& nombre) {
  escenas_->renombrarEscena(escena, nombre);
}
void MotorTravia::moverEscena(const Uuid& escena, int paso) { escenas_->moverEscena(escena, paso); }

std::vector<DefinicionElemento> MotorTravia::elementos(Orientacion o) const { return elementos_->elementos(o); }
std::optional<DefinicionElemento> MotorTravia::definicionElemento(const Uuid& elemento) const {
  return elementos_->definicionElemento(elemento);
}
std::optional<Uuid> MotorTravia::agregarFuente(const std::string& tipo, std::optional<std::string> nombre,
                                               std::optional<Uuid> existente, Orientacion en,
                                               const DiccionarioAjustes& ajustes) {
  return elementos_->agregarFuente(tipo, std::move(nombre), existente, en, ajustes);
}
bool MotorTravia::admiteEscenaAnidada(const Uuid& escena, Orientacion en) const {
  return elementos_->admiteEscenaAnidada(escena, en);
}
void MotorTravia::quitarElemento(const Uuid& elemento) { elementos_->quitarElemento(elemento); }
void MotorTravia::actualizarElemento(const Uuid& elemento, const std::function<void(DefinicionElemento&)>& cambio) {
  elementos_->actualizarElemento(elemento, cambio);
}
void MotorTravia::actualizarFuente(const Uuid& fuente, const std::function<void(DefinicionFuente&)>& cambio) {
  elementos_->actualizarFuente(fuente, cambio);
}
void MotorTravia::moverElemento(const Uuid& elemento, int paso) { elementos_->moverElemento(elemento, paso); }
void MotorTravia::alExtremo(const Uuid& elemento, bool arriba) { elementos_->alExtremo(elemento, arriba); }
void MotorTravia::transformar(const Uuid& elemento, const std::function<void(ElementoEscena&)>& cambio) {
  elementos_->transformar(elemento, cambio);
}

std::shared_ptr<ElementoEscena> MotorTravia::elementoSeleccionadoRender(Orientacion o) const {
  return manipulacion_->elementoSeleccionadoRender(o);
}
// Gives the size after cropping, read straight from the item without going through any part.
Tamano MotorTravia::tamanoElemento(const ElementoEscena& item) { return item.tamanoRecortado(); }
void MotorTravia::seleccionarEnLienzo(Orientacion o, Punto punto) { manipulacion_->seleccionarEnLienzo(o, punto); }
void MotorTravia::moverSeleccionado(Orientacion o, double dx, double dy) {
  manipulacion_->moverSeleccionado(o, dx, dy);
}
void MotorTravia::quitarSeleccionado(Orientacion o) { manipulacion_->quitarSeleccionado(o); }
void MotorTravia::guardarTransformacionSeleccionada(Orientacion o) {
  manipulacion_->guardarTransformacionSeleccionada(o);
}

// Entries act through the callbacks set in construirPartes: adding a source only emits
// pedidosAgregarFuente_ for a listener to handle, while filters and properties store the source id
// here and notify ventanas.
std::vector<EntradaMenu> MotorTravia::menuElemento(Orientacion o) { return menu_->entradas(o); }

}  // namespace travia

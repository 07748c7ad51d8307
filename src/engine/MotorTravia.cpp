#include "engine/MotorTravia.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "audio/MezcladorAudio.h"
#include "compositor/transitions/CatalogoTransiciones.h"
#include "compositor/transitions/TransicionDesvanecer.h"
#include "foundation/Enumeracion.h"
#include "foundation/Idioma.h"
#include "foundation/documents/ArchivoDocumento.h"
#include "output/encoding/SesionCodificacion.h"
#include "platform/codec/SesionCompresionH264.h"
#include "platform/queues/ColaPrincipal.h"

namespace travia {
namespace {

std::mutex cerrojoActual;
std::weak_ptr<MotorTravia> motorActual;

}  // namespace

std::shared_ptr<MotorTravia> MotorTravia::crear(DependenciasMotor dependencias) {
  std::shared_ptr<MotorTravia> motor(new MotorTravia(std::move(dependencias)));
  motor->construir();
  return motor;
}

MotorTravia::MotorTravia(DependenciasMotor dependencias)
    : dependencias_(std::move(dependencias)), mezclador_(MezcladorAudio::crear(dependencias_.monitor)) {}

MotorTravia::~MotorTravia() {
  // Releases what the engine holds; stopping is detenerTodo's job. The mixer
  // may outlive the engine in a view's hands, so its callback must not call
  // back into freed memory: it holds the engine weakly.
  if (cargaDispositivos_.joinable()) cargaDispositivos_.join();
}

void MotorTravia::construir() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  Perfil perfil = Perfil::cargar();
  Idioma::compartido().aplicar(perfil.general.idioma);
  // An unknown default transition becomes the fade in memory only; the file
  // keeps the old id until the profile is next saved.
  const auto& tipos = CatalogoTransiciones::tipos();
  if (std::none_of(tipos.begin(), tipos.end(), [&](const auto& t) { return t.tipoID == perfil.general.transicion; })) {
    perfil.general.transicion = std::string(TransicionDesvanecer::kTipoID);
  }
  perfil_ = std::move(perfil);
  coleccion_ = Coleccion::cargar();
  recogerAvisosDocumentos();

  auto motorGrafico = dependencias_.motorGrafico ? dependencias_.motorGrafico : MotorGraficoComposicion::compartido();
  compositor_ = std::make_unique<Compositor>(motorGrafico, perfil_.video.horizontal, perfil_.video.vertical);
  compositor_->verticalActivo = perfil_.video.verticalActivo;
  {
    std::lock_guard guardia(cerrojoActual);
    motorActual = weak_from_this();
  }
  // Every session encodes the same mixed block. The lock covers only the
  // copy of the list; the encode runs outside it, on a scratch list that is
  // reused block after block.
  mezclador_->establecerAlBloque(
      [debil = std::weak_ptr<TablaSesiones>(sesiones_), copia = TablaSesiones::Lista()](const BloqueAudio& bloque) mutable {
        auto tabla = debil.lock();
        if (!tabla) return;
        tabla->copiarEn(copia);
        for (const auto& sesion : copia) sesion->recibirAudio(bloque);
        copia.clear();
      });
  aplicarMonitoreo();
  // A camera learns whether it has sound only once its capture runs, after
  // the pass that started it; it asks for another pass, which connects it.
  vivos_.alCambiarAudio = [debil = weak_from_this()] {
    plataforma::ColaPrincipal::async([debil] {
      if (auto motor = debil.lock()) motor->sincronizar();
    });
  };
  vivos_.alAvisar = [debil = weak_from_this()](const Uuid& fuente, const std::optional<std::string>& aviso) {
    if (!aviso || aviso->empty()) return;
    plataforma::ColaPrincipal::async([debil, fuente, texto = *aviso] {
      if (auto motor = debil.lock()) motor->avisosFuentes_.emitir(fuente, texto);
    });
  };
  sincronizar();
  aplicarModoEstudioGuardado();
  aplicarAudioGlobal();
  compositor_->iniciar();
  mezclador_->iniciar();
  cargarDispositivos();
  Compositor::modificar([&] {
    for (const Orientacion o : {Orientacion::horizontal, Orientacion::vertical}) {
      compositor_->lienzo(o)->alCambiarPrograma = [debil = weak_from_this()](const std::shared_ptr<EscenaRender>&) {
        plataforma::ColaPrincipal::async([debil] {
          if (auto motor = debil.lock()) motor->actualizarAudioActivo();
        });
      };
    }
  });
  actualizarAudioActivo();
  programarReloj();
}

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

void MotorTravia::notificar(Aspectos aspectos) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  const bool yaProgramada = pendientes_ != Aspectos::ninguno;
  pendientes_ |= aspectos;
  if (yaProgramada) return;
  plataforma::ColaPrincipal::async([debil = weak_from_this()] {
    auto motor = debil.lock();
    if (!motor) return;
    const Aspectos juntos = std::exchange(motor->pendientes_, Aspectos::ninguno);
    motor->cambios_.emitir(juntos, motor->cambiosVersion_);
  });
}

void MotorTravia::incrementarVersion(Aspectos aspectos) {
  ++cambiosVersion_;
  notificar(aspectos);
}

Orientacion MotorTravia::lienzoEditado() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return lienzoEditado_;
}

void MotorTravia::establecerLienzoEditado(Orientacion o) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (lienzoEditado_ == o) return;
  lienzoEditado_ = o;
  notificar(Aspectos::lienzoEditado);
}

std::optional<Uuid> MotorTravia::seleccion(Orientacion o) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  auto it = seleccion_.find(o);
  return it == seleccion_.end() ? std::nullopt : std::optional<Uuid>(it->second);
}

void MotorTravia::establecerSeleccion(Orientacion o, std::optional<Uuid> elemento) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (seleccion(o) == elemento) return;
  if (elemento) {
    seleccion_[o] = *elemento;
  } else {
    seleccion_.erase(o);
  }
  notificar(Aspectos::seleccion);
}

const std::optional<std::string>& MotorTravia::aviso() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return aviso_;
}

void MotorTravia::descartarAviso() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (!aviso_) return;
  aviso_.reset();
  notificar(Aspectos::aviso);
}

void MotorTravia::avisar(std::string texto) {
  plataforma::ColaPrincipal::async([debil = weak_from_this(), texto = std::move(texto)]() mutable {
    if (auto motor = debil.lock()) motor->avisarYa(std::move(texto));
  });
}

void MotorTravia::avisarYa(std::string texto, bool sumar) {
  aviso_ = sumar && aviso_ && !aviso_->empty() ? *aviso_ + "\n" + texto : texto;
  notificar(Aspectos::aviso);
  avisosMostrados_.emitir(texto);
}

void MotorTravia::recogerAvisosDocumentos() {
  const auto avisos = tomarAvisosDocumentos();
  if (avisos.empty()) return;
  std::string texto;
  for (const auto& a : avisos) texto += (texto.empty() ? "" : "\n") + a;
  avisarYa(std::move(texto));
}

bool MotorTravia::mostrarAjustes() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return mostrarAjustes_;
}

void MotorTravia::establecerMostrarAjustes(bool mostrar) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (mostrarAjustes_ == mostrar) return;
  mostrarAjustes_ = mostrar;
  notificar(Aspectos::ventanas);
}

std::optional<Uuid> MotorTravia::propiedadesDe() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return propiedadesDe_;
}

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

void MotorTravia::establecerEstadoVivo(EstadoVivo estado) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  if (estadoVivo_ == estado) return;
  estadoVivo_ = std::move(estado);
  notificar(Aspectos::estadoVivo);
}

TablaSesiones& MotorTravia::sesiones() { return *sesiones_; }

const std::vector<DispositivoSimple>& MotorTravia::entradasAudio() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return entradasAudio_;
}

const std::vector<DispositivoSimple>& MotorTravia::salidasAudio() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return salidasAudio_;
}

Compositor& MotorTravia::compositor() { return *compositor_; }
MezcladorAudio& MotorTravia::mezclador() { return *mezclador_; }
const std::shared_ptr<MezcladorAudio>& MotorTravia::mezcladorCompartido() const { return mezclador_; }

std::shared_ptr<FuenteMedios> MotorTravia::fuenteViva(const Uuid& id) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  auto it = vivos_.fuentes.find(id);
  return it == vivos_.fuentes.end() ? nullptr : it->second;
}

const ObjetosVivos& MotorTravia::vivos() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return vivos_;
}

std::shared_ptr<FuenteMedios> MotorTravia::fuenteGlobal(const std::string& clave) const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  auto it = globales_.find(clave);
  return it == globales_.end() ? nullptr : it->second;
}

void MotorTravia::registrarVista(const std::shared_ptr<VistaLienzo>& vista) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  std::erase_if(vistas_, [](const auto& v) { return v.expired(); });
  vistas_.push_back(vista);
}

void MotorTravia::retirarVista(const VistaLienzo* vista) {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  std::erase_if(vistas_, [&](const auto& v) {
    auto fuerte = v.lock();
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
  auto entero = [](std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  };
  // The saved format, not the running one: the checks judge what the next show will send, and a format saved
  // while on air applies only once idle.
  const FormatoVideo& f = o == Orientacion::horizontal ? perfil_.video.horizontal : perfil_.video.vertical;
  AjustesSalidaParaServicio a;
  a.ancho = entero(f.ancho);
  a.alto = entero(f.alto);
  a.fps = entero(f.fps);
  a.bitrateVideoKbps = entero(perfil_.salida.bitrateVideoKbps);
  a.bitrateAudioKbps = entero(perfil_.salida.bitrateAudioKbps);
  a.intervaloClaveSegundos = perfil_.salida.intervaloClaveSegundos;
  a.perfil = std::string(textoDe(perfil_.salida.perfil));
  return a;
}

std::string MotorTravia::codificadorDelEquipo() const {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  return plataforma::SesionCompresionH264::codificadorDelEquipo();
}

void MotorTravia::detenerTodo() {
  TRAVIA_COMPROBAR_SECUENCIA(principal_);
  // Streams end and recordings are finished while the canvases and the mixer still run.
  if (alDetener) alDetener();
  guardarColeccion();
  guardarPerfil();
  compositor_->detener();
  mezclador_->detener();
  for (const auto& [id, fuente] : vivos_.fuentes) fuente->detener();
  for (const auto& [clave, fuente] : globales_) fuente->detener();
}

}  // namespace travia

#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "compositor/LienzoRender.h"
#include "engine/AspectosMotor.h"
#include "engine/DependenciasMotor.h"
#include "engine/DispositivoSimple.h"
#include "engine/reconcile/ObjetosVivos.h"
#include "engine/sessions/TablaSesiones.h"
#include "foundation/Senal.h"
#include "foundation/documents/Coleccion.h"
#include "foundation/documents/Perfil.h"
#include "platform/queues/VerificadorSecuencia.h"
#include "streaming/servicios/ServicioTransmision.h"

namespace travia {

class MezcladorAudio;
class CanalAudioMezcla;

// A canvas view the engine asks to redraw its selection after every
// reconciliation and to reconnect after studio mode changes.
// Thread: main thread.
class VistaLienzo {
 public:
  virtual ~VistaLienzo() = default;
  virtual void conectar() = 0;
  virtual void desconectar() = 0;
  virtual void dibujarSeleccion() = 0;
};

// Streaming and recording state as the header bar shows it.
// Thread: plain value.
struct EstadoVivo {
  bool transmitiendo = false;
  bool grabando = false;
  bool grabacionPausada = false;
  std::optional<std::chrono::system_clock::time_point> inicioTransmision{};
  std::optional<std::chrono::system_clock::time_point> inicioGrabacion{};

  friend bool operator==(const EstadoVivo&, const EstadoVivo&) = default;
};

// The one engine of the application: owns the profile and the scene
// collection, the compositor and the mixer, every live object built from the
// documents, and the encoding sessions. Every change of its state is
// announced on the main queue, coalesced, with the aspects that changed.
// Thread: main queue for every member (checked in debug builds), except
// actual() and avisar(), which any thread may call.
class MotorTravia : public std::enable_shared_from_this<MotorTravia> {
 public:
  using ObservadorCambios = std::function<void(Aspectos, std::uint64_t version)>;

  // Loads both documents, builds and starts the compositor and the mixer,
  // turns the collection into live objects and starts the global audio.
  // Cannot fail: unreadable documents give way to defaults (and a warning).
  static std::shared_ptr<MotorTravia> crear(DependenciasMotor dependencias = {});
  ~MotorTravia();
  MotorTravia(const MotorTravia&) = delete;
  MotorTravia& operator=(const MotorTravia&) = delete;

  // The engine of the running application; null before it exists and after
  // it is gone. Thread: any thread.
  static std::shared_ptr<MotorTravia> actual();

  // Change notifications: posted to the main queue and coalesced, so one burst
  // of changes reaches a view once with every aspect it touched.
  [[nodiscard]] Conexion suscribirCambios(ObservadorCambios observador);
  // Grows by one after every reconciliation, applied profile change, change
  // of the set of heard sources and every half second while on air.
  std::uint64_t cambiosVersion() const;

  // The documents. A write equal to the stored value does nothing; any other
  // is saved (the profile at once, the collection 0.8 s after the first change
  // of a burst) and applied. A write whose result holds a number that is not
  // finite is refused whole (false), since no document could store it.
  const Perfil& perfil() const;
  bool modificarPerfil(const std::function<void(Perfil&)>& cambio);
  bool establecerPerfil(Perfil nuevo);
  const Coleccion& coleccion() const;
  bool modificarColeccion(const std::function<void(Coleccion&)>& cambio);
  bool establecerColeccion(Coleccion nueva);
  // Saves the collection, then the profile, at once.
  void guardarYa();

  // Interface state.
  Orientacion lienzoEditado() const;
  void establecerLienzoEditado(Orientacion o);
  std::optional<Uuid> seleccion(Orientacion o) const;
  void establecerSeleccion(Orientacion o, std::optional<Uuid> elemento);
  const std::optional<std::string>& aviso() const;
  void descartarAviso();
  // Shows an already translated warning. Any thread: a lower layer's
  // callback may call it; it is shown from the main queue.
  void avisar(std::string texto);
  bool mostrarAjustes() const;
  void establecerMostrarAjustes(bool mostrar);
  std::optional<Uuid> propiedadesDe() const;
  void establecerPropiedadesDe(std::optional<Uuid> fuente);
  std::optional<Uuid> filtrosDe() const;
  void establecerFiltrosDe(std::optional<Uuid> fuente);

  // Streaming and recording state; written by the streaming control.
  const EstadoVivo& estadoVivo() const;
  bool transmitiendo() const;
  bool grabando() const;
  void establecerEstadoVivo(EstadoVivo estado);
  // The running encoding sessions; the mixer's blocks reach each of them.
  TablaSesiones& sesiones();

  // Audio devices, loaded once in the background after start.
  const std::vector<DispositivoSimple>& entradasAudio() const;
  const std::vector<DispositivoSimple>& salidasAudio() const;

  // Live objects.
  Compositor& compositor();
  MezcladorAudio& mezclador();
  const std::shared_ptr<MezcladorAudio>& mezcladorCompartido() const;
  std::shared_ptr<FuenteMedios> fuenteViva(const Uuid& id) const;
  const ObjetosVivos& vivos() const;
  std::shared_ptr<FuenteMedios> fuenteGlobal(const std::string& clave) const;

  // Canvas views; held weakly, and a view leaves before it is destroyed.
  void registrarVista(const std::shared_ptr<VistaLienzo>& vista);
  void retirarVista(const VistaLienzo* vista);

  // The format a canvas renders at.
  FormatoVideo formato(Orientacion o) const;
  // A canvas's output settings as the streaming-service checks compare them.
  AjustesSalidaParaServicio ajustesParaServicio(Orientacion o) const;

  // The mixer strips, global channels first, then by name.
  std::vector<std::shared_ptr<CanalAudioMezcla>> canalesVisibles() const;
  std::optional<DefinicionFuente> definicionDeCanal(const CanalAudioMezcla& canal) const;
  // Writes a channel's values back into the document that stores them.
  void guardarCanal(const CanalAudioMezcla& canal);

  // Follows the collection (and the canvas formats) into the live objects.
  void sincronizar();
  // Recomputes which sources the mixer hears.
  void actualizarAudioActivo();

  // The quit sequence: stops what runs, saves both documents at once and
  // stops the canvases, the mixer and every source. Streaming and recording
  // are stopped by whoever runs them, through `alDetener`, before the rest.
  void detenerTodo();
  std::function<void()> alDetener;

 private:
  explicit MotorTravia(DependenciasMotor dependencias);
  void construir();

  // Documents.
  void alCambiarPerfil(const Perfil& anterior);
  void alCambiarColeccion(const Coleccion& anterior);
  void guardarPronto();
  void guardarColeccion();
  void guardarPerfil();
  void programarReloj();
  void recogerAvisosDocumentos();

  // Global audio and devices.
  void aplicarAudioGlobal();
  void ponerGlobal(const std::string& clave, std::optional<std::string> tipo, const DiccionarioAjustes& ajustes,
                   const std::string& nombre);
  void cargarDispositivos();
  void aplicarMonitoreo();

  void notificar(Aspectos aspectos);
  void incrementarVersion(Aspectos aspectos);

  DependenciasMotor dependencias_;
  Perfil perfil_;
  Coleccion coleccion_;
  Orientacion lienzoEditado_ = Orientacion::horizontal;
  std::map<Orientacion, Uuid> seleccion_;
  std::optional<std::string> aviso_;
  EstadoVivo estadoVivo_;
  std::vector<DispositivoSimple> entradasAudio_;
  std::vector<DispositivoSimple> salidasAudio_;
  bool mostrarAjustes_ = false;
  std::optional<Uuid> propiedadesDe_;
  std::optional<Uuid> filtrosDe_;
  std::uint64_t cambiosVersion_ = 0;

  std::unique_ptr<Compositor> compositor_;
  std::shared_ptr<MezcladorAudio> mezclador_;
  ObjetosVivos vivos_;
  std::map<std::string, std::shared_ptr<FuenteMedios>> globales_;
  std::vector<std::weak_ptr<VistaLienzo>> vistas_;
  // Shared with the mixer's block callback, which holds it weakly: the mixer
  // thread never takes the engine itself.
  std::shared_ptr<TablaSesiones> sesiones_ = std::make_shared<TablaSesiones>();

  // The sources the mixer was last told to hear, to tell a change.
  std::vector<std::weak_ptr<FuenteMedios>> oidas_;
  bool revisionAudioPendiente_ = false;
  bool guardadoPendiente_ = false;
  bool falloGuardarColeccion_ = false;
  bool falloGuardarPerfil_ = false;
  Aspectos pendientes_ = Aspectos::ninguno;
  Senal<Aspectos, std::uint64_t> cambios_;
  std::jthread cargaDispositivos_;

  TRAVIA_VERIFICADOR_SECUENCIA(principal_);
};

}  // namespace travia

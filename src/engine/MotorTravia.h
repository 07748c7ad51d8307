#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "compositor/LienzoRender.h"
#include "engine/AspectosMotor.h"
#include "engine/DependenciasMotor.h"
#include "engine/DispositivoSimple.h"
#include "engine/editing/EntradaMenu.h"
#include "engine/reconcile/ObjetosVivos.h"
#include "engine/sessions/TablaSesiones.h"
#include "engine/sessions/VigiaPerdidas.h"
#include "foundation/Senal.h"
#include "foundation/documents/Coleccion.h"
#include "foundation/documents/Perfil.h"
#include "platform/queues/VerificadorSecuencia.h"
#include "streaming/services/ServicioTransmision.h"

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
  // Every warning as it is shown, each once, also those a later one
  // replaced before anyone looked: a program without a window prints them.
  Senal<const std::string&>& avisosMostrados() { return avisosMostrados_; }
  // A live source's own warning as it appears (its bad file, a device
  // gone), with the id of its definition; on the main queue.
  Senal<const Uuid&, const std::string&>& avisosFuentes() { return avisosFuentes_; }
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
  // Frames the running encoders of a canvas dropped (their queue was full or
  // a frame's time did not advance): the streaming one, the recording one, or
  // both when `transmision` is none. 0 for a session that is not running.
  std::int64_t fotogramasDescartadosCodificador(Orientacion o, std::optional<bool> transmision = std::nullopt) const;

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
  // A canvas's saved output settings as the streaming-service checks compare them.
  AjustesSalidaParaServicio ajustesParaServicio(Orientacion o) const;
  // The H.264 encoder a show would run on this machine ("VAAPI" or "x264"), so the settings can name it
  // before anything goes live.
  std::string codificadorDelEquipo() const;

  // The mixer strips, global channels first, then by name.
  std::vector<std::shared_ptr<CanalAudioMezcla>> canalesVisibles() const;
  std::optional<DefinicionFuente> definicionDeCanal(const CanalAudioMezcla& canal) const;
  // Writes a channel's values back into the document that stores them.
  void guardarCanal(const CanalAudioMezcla& canal);

  // Follows the collection (and the canvas formats) into the live objects.
  void sincronizar();
  // Recomputes which sources the mixer hears.
  void actualizarAudioActivo();

  // Scenes, transitions and studio mode. Scene choices and the edited scene
  // follow the profile's studio flag; only alternarModoEstudio changes it,
  // together with each canvas's own flag. Ids that name nothing are ignored.
  std::vector<DefinicionEscena> escenas(Orientacion o) const;
  // The collection's program entry (even if it names no scene any more),
  // else the canvas's first scene.
  std::optional<Uuid> escenaActual(Orientacion o) const;
  // The scene the element list, adding sources and clicks work on: the
  // preview in studio mode, else the program.
  std::optional<Uuid> escenaEditada(Orientacion o) const;
  // A new transition of the profile's type (a fade for a type the catalogue
  // lacks) and the profile's length in seconds.
  std::shared_ptr<TransicionRender> transicionActual() const;
  double duracionTransicion() const;
  // A scene of that canvas to program through the transition, or to preview
  // in studio mode; clears the canvas's selection.
  void elegirEscena(const Uuid& escena, Orientacion en);
  // In studio mode, passes the canvas's preview to program.
  void transicionar(Orientacion o);
  void alternarModoEstudio();
  // Named "Escena", "Escena 2"… unique across both canvases; the new scene
  // is chosen at once.
  Uuid agregarEscena(Orientacion o, std::optional<std::string> nombre = std::nullopt);
  // Appends "<name> (copia)" with copies of the elements under new ids; not chosen.
  void duplicarEscena(const Uuid& escena);
  // Refuses the last scene of a canvas with a warning.
  void quitarEscena(const Uuid& escena);
  // Any non-empty name, untrimmed and not made unique.
  void renombrarEscena(const Uuid& escena, const std::string& nombre);
  // Swaps with the scene `paso` places away in its canvas's list, if inside it.
  void moverEscena(const Uuid& escena, int paso);

  // Elements and sources. An element names a source of the collection or a
  // scene shown nested; element ids are unique across scenes.
  // The edited scene's elements, topmost first.
  std::vector<DefinicionElemento> elementos(Orientacion o) const;
  std::optional<DefinicionElemento> definicionElemento(const Uuid& elemento) const;
  // Places a new source of the type (or the existing source or scene) on top
  // of the canvas's edited scene, selects it and fits it into the canvas
  // once its source shows it is larger. Returns the source id; none when
  // the canvas has no edited scene or the scene would end up inside itself.
  std::optional<Uuid> agregarFuente(const std::string& tipo, std::optional<std::string> nombre,
                                    std::optional<Uuid> existente, Orientacion en);
  // Whether a scene may be shown nested in the canvas's edited scene: never
  // the scene itself nor one that already holds it at any depth.
  bool admiteEscenaAnidada(const Uuid& escena, Orientacion en) const;
  // Removes the element everywhere, then every source no element names.
  void quitarElemento(const Uuid& elemento);
  void actualizarElemento(const Uuid& elemento, const std::function<void(DefinicionElemento&)>& cambio);
  void actualizarFuente(const Uuid& fuente, const std::function<void(DefinicionFuente&)>& cambio);
  // Positive steps move towards the top; a step out of the list does nothing.
  void moverElemento(const Uuid& elemento, int paso);
  // To the top (true) or the bottom of its scene, keeping its live item.
  void alExtremo(const Uuid& elemento, bool arriba);
  // Changes the live item under the compositor's lock, then writes its
  // transform (position, scale, rotation, alignment, box) into the document.
  void transformar(const Uuid& elemento, const std::function<void(ElementoEscena&)>& cambio);

  // Selection and direct manipulation. Points and distances are canvas
  // pixels from the top-left corner, y down: a view turns its own
  // coordinates into these once, where it takes the mouse.
  std::shared_ptr<ElementoEscena> elementoSeleccionadoRender(Orientacion o) const;
  // The item's size after its crop, from its source's native size.
  static Tamano tamanoElemento(const ElementoEscena& item);
  // Selects the topmost visible, unlocked element of the edited scene under
  // the point, or clears the selection.
  void seleccionarEnLienzo(Orientacion o, Punto punto);
  void moverSeleccionado(Orientacion o, double dx, double dy);
  void quitarSeleccionado(Orientacion o);
  // After a drag that changed the live item directly: into the document.
  void guardarTransformacionSeleccionada(Orientacion o);

  // The element context menu of the canvas's selection, built anew on each
  // request; its actions hold the engine weakly and act on ids, so one run
  // after its element is gone does nothing.
  std::vector<EntradaMenu> menuElemento(Orientacion o);
  // "Agregar fuente…" of an empty selection: the window opens its add-source
  // menu for that canvas.
  Senal<Orientacion>& pedidosAgregarFuente() { return pedidosAgregarFuente_; }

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
  // Warns once per channel or canvas whose sound or frames have been lost
  // for more than a second.
  void vigilarPerdidas();
  void recogerAvisosDocumentos();

  // Global audio and devices.
  void aplicarAudioGlobal();
  void ponerGlobal(const std::string& clave, std::optional<std::string> tipo, const DiccionarioAjustes& ajustes,
                   const std::string& nombre);
  void cargarDispositivos();
  void aplicarMonitoreo();

  void notificar(Aspectos aspectos);
  void incrementarVersion(Aspectos aspectos);

  // Editing.
  void aplicarModoEstudioGuardado();
  // Shows the warning now; `sumar` adds it below one still shown.
  void avisarYa(std::string texto, bool sumar = false);
  void avisarAnidamientosRechazados();
  void olvidarSeleccionesPerdidas();
  void guardarTransformacion(const Uuid& elemento, const ElementoEscena& item);
  void ajustarSiNoCabe(const Uuid& elemento, Orientacion o, int intentos);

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
  Senal<Orientacion> pedidosAgregarFuente_;
  Senal<const std::string&> avisosMostrados_;
  Senal<const Uuid&, const std::string&> avisosFuentes_;
  // The nestings refused so far and already told, so each is told once.
  std::set<Uuid> anidamientosAvisados_;
  VigiaPerdidas vigiaPerdidas_;
  std::jthread cargaDispositivos_;

  TRAVIA_VERIFICADOR_SECUENCIA(principal_);
};

}  // namespace travia

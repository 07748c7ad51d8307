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
#include "engine/AvisoMotor.h"
#include "engine/DependenciasMotor.h"
#include "engine/DispositivoSimple.h"
#include "engine/editing/EntradaMenu.h"
#include "engine/reconcile/ObjetosVivos.h"
#include "engine/sessions/TablaSesiones.h"
#include "foundation/Senal.h"
#include "foundation/documents/Coleccion.h"
#include "foundation/documents/Perfil.h"
#include "platform/queues/VerificadorSecuencia.h"
#include "streaming/services/ServicioTransmision.h"

namespace travia {

class AudioGlobal;
class CanalAudioMezcla;
class CanalesMotor;
class DocumentosMotor;
class ElementosMotor;
class EscenasMotor;
class ManipulacionLienzo;
class MenuElemento;
class MezcladorAudio;
class PerdidasMotor;
class Reconciliador;
class SeleccionMotor;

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
// It is a facade over its parts (the documents, the reconciler, scenes,
// elements, selection, canvas manipulation, the element menu, global audio,
// mixer strips and losses), which it builds, wires and delegates to.
// Thread: main queue for every member (checked in debug builds), except
// actual() and the warnings (avisar, avisarMientras, retirarAviso), which any
// thread may call.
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

  // The documents (DocumentosMotor.h says how writes are saved and refused).
  const Perfil& perfil() const;
  bool modificarPerfil(const std::function<void(Perfil&)>& cambio);
  bool establecerPerfil(Perfil nuevo);
  const Coleccion& coleccion() const;
  bool modificarColeccion(const std::function<void(Coleccion&)>& cambio);
  bool establecerColeccion(Coleccion nueva);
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
  // Shows a warning `redactar` writes in the language in force, and writes
  // it again when the language changes. Any thread, as above.
  void avisar(AvisoMotor::Redaccion redactar);
  // As avisar, for a warning that stands while `causa` does (a channel
  // losing sound, a recording that cannot be written): taking back a newer
  // one shows it again. Any thread, as above.
  void avisarMientras(std::string causa, AvisoMotor::Redaccion redactar);
  // The cause is over: its warning leaves the header (AvisoMotor.h says what
  // shows instead), and `fin`, when given, says so through avisosTerminados.
  // Any thread, as avisar, and after any avisar posted before it.
  void retirarAviso(std::string causa, AvisoMotor::Redaccion fin = {});
  // Every warning as it is shown, each once, also those a later one
  // replaced before anyone looked: a program without a window prints them.
  Senal<const std::string&>& avisosMostrados() { return avisosMostrados_; }
  // What ended a warning's cause ("…: ya no se pierden fotogramas"), as it
  // ends, for the program without a window to print beside the warnings.
  Senal<const std::string&>& avisosTerminados() { return avisosTerminados_; }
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
  std::shared_ptr<FuenteMedios> fuenteViva(const Uuid& id) const;
  const ObjetosVivos& vivos() const;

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

  // Scenes, transitions and studio mode (EscenasMotor.h says what each does).
  std::vector<DefinicionEscena> escenas(Orientacion o) const;
  std::optional<Uuid> escenaActual(Orientacion o) const;
  std::optional<Uuid> escenaEditada(Orientacion o) const;
  std::shared_ptr<TransicionRender> transicionActual() const;
  double duracionTransicion() const;
  void elegirEscena(const Uuid& escena, Orientacion en);
  void transicionar(Orientacion o);
  void alternarModoEstudio();
  Uuid agregarEscena(Orientacion o, std::optional<std::string> nombre = std::nullopt);
  void duplicarEscena(const Uuid& escena);
  void quitarEscena(const Uuid& escena);
  void renombrarEscena(const Uuid& escena, const std::string& nombre);
  void moverEscena(const Uuid& escena, int paso);

  // Elements and sources (ElementosMotor.h says what each does).
  std::vector<DefinicionElemento> elementos(Orientacion o) const;
  std::optional<DefinicionElemento> definicionElemento(const Uuid& elemento) const;
  std::optional<Uuid> agregarFuente(const std::string& tipo, std::optional<std::string> nombre,
                                    std::optional<Uuid> existente, Orientacion en,
                                    const DiccionarioAjustes& ajustes = {});
  bool admiteEscenaAnidada(const Uuid& escena, Orientacion en) const;
  void quitarElemento(const Uuid& elemento);
  void actualizarElemento(const Uuid& elemento, const std::function<void(DefinicionElemento&)>& cambio);
  void actualizarFuente(const Uuid& fuente, const std::function<void(DefinicionFuente&)>& cambio);
  void moverElemento(const Uuid& elemento, int paso);
  void alExtremo(const Uuid& elemento, bool arriba);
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

  // The quit sequence: saves both documents at once, stops what runs and
  // stops the canvases, the mixer and every source. Streaming and recording
  // are stopped by whoever runs them, through `alDetener`, after the save
  // and before the rest.
  void detenerTodo();
  std::function<void()> alDetener;

 private:
  explicit MotorTravia(DependenciasMotor dependencias);
  void construir();
  void construirPartes();

  // What a profile write changes in the running program.
  void alCambiarPerfil(const Perfil& anterior);
  // The half-second beat: refreshes while on air and watches for losses.
  void programarReloj();
  void recogerAvisosDocumentos();
  void notificar(Aspectos aspectos);
  void incrementarVersion(Aspectos aspectos);
  // Shows the warning now; `sumar` adds it below one still shown.
  void avisarYa(AvisoMotor::Redaccion redactar, bool sumar = false, std::string causa = {});
  void avisarYa(std::string texto, bool sumar = false);
  void reconectarVistas();

  DependenciasMotor dependencias_;
  AvisoMotor aviso_;
  EstadoVivo estadoVivo_;
  bool mostrarAjustes_ = false;
  std::optional<Uuid> propiedadesDe_;
  std::optional<Uuid> filtrosDe_;
  std::uint64_t cambiosVersion_ = 0;

  std::unique_ptr<Compositor> compositor_;
  std::shared_ptr<MezcladorAudio> mezclador_;
  std::vector<std::weak_ptr<VistaLienzo>> vistas_;
  // Shared with the mixer's block callback, which holds it weakly: the mixer
  // thread never takes the engine itself.
  std::shared_ptr<TablaSesiones> sesiones_ = std::make_shared<TablaSesiones>();

  Aspectos pendientes_ = Aspectos::ninguno;
  Senal<Aspectos, std::uint64_t> cambios_;
  Senal<Orientacion> pedidosAgregarFuente_;
  Senal<const std::string&> avisosMostrados_;
  Senal<const std::string&> avisosTerminados_;
  Senal<const Uuid&, const std::string&> avisosFuentes_;

  // The parts, built in this order once the engine is shared; each knows
  // only the parts and the pieces it uses.
  std::unique_ptr<DocumentosMotor> documentos_;
  std::unique_ptr<Reconciliador> reconciliador_;
  std::unique_ptr<AudioGlobal> audio_;
  std::unique_ptr<CanalesMotor> canales_;
  std::unique_ptr<SeleccionMotor> seleccion_;
  std::unique_ptr<EscenasMotor> escenas_;
  std::unique_ptr<ElementosMotor> elementos_;
  std::unique_ptr<ManipulacionLienzo> manipulacion_;
  std::unique_ptr<MenuElemento> menu_;
  std::unique_ptr<PerdidasMotor> perdidas_;
  // The warning follows the language; gone first, so no change of language reaches a half-destroyed engine.
  Conexion idioma_;

  TRAVIA_VERIFICADOR_SECUENCIA(principal_);
};

}  // namespace travia

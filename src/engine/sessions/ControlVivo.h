#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/Orientacion.h"
#include "foundation/Senal.h"
#include "foundation/documents/Perfil.h"
#include "output/recording/AjustesGrabador.h"
#include "output/recording/Grabador.h"
#include "platform/env/SenalesTerminar.h"
#include "platform/queues/GrupoTareas.h"
#include "platform/queues/VerificadorSecuencia.h"
#include "streaming/rtmp/ClienteRTMP.h"

namespace travia {

class MotorTravia;
class Multitransmision;

// The output settings a recording of one canvas encodes with: the streaming ones, raised by the chosen
// quality (rate control and key-frame interval always stay those of streaming).
AjustesSalida ajustesGrabacion(const AjustesSalida& salida, Orientacion lienzo);

// The recorder's container for the profile's choice, and its file-name pattern when one canvas or both
// are recorded.
FormatoGrabacion formatoGrabacion(FormatoGrabacionVivo formato);
std::string patronNombreGrabacion(Orientacion lienzo, bool ambosLienzos);

// Going live: starts and stops streaming (one encode per canvas fanned out to every destination of that
// canvas) and recording (one recorder with its own encode per recorded canvas), so streaming and recording
// never share an encoder. Warnings reach the engine's `aviso`; the state the interface shows is the
// engine's EstadoVivo. Finished recordings are finished on a thread of their own and then revealed;
// detenerTodo (also the engine's quit path) waits for them.
// Thread: main queue for every member.
class ControlVivo : public std::enable_shared_from_this<ControlVivo> {
 public:
  // Shows a recording's finished files, together, in the desktop's file browser, false when nothing could
  // show them (no browser, no handler for their folder); runs on the thread that finished the files. By
  // default the desktop's own (plataforma::revelarArchivos).
  using Revelar = std::function<bool(const std::vector<std::filesystem::path>&)>;

  // What a request to end the program is given while recordings run or are being finished: the finishing's
  // own limit of 30 s and the rest of the end. Reserved from a recording's start until its files are
  // finished, so the request's watcher grants it even when the main queue is busy.
  static constexpr std::chrono::seconds kPlazoGrabaciones{35};

  // Installs itself as the engine's stop step (MotorTravia::alDetener), holding the engine weakly.
  static std::shared_ptr<ControlVivo> crear(const std::shared_ptr<MotorTravia>& motor, Revelar revelar = {});
  ~ControlVivo();
  ControlVivo(const ControlVivo&) = delete;
  ControlVivo& operator=(const ControlVivo&) = delete;

  // A file of a recording, and what cut it short when something did.
  struct ArchivoGrabacion {
    std::filesystem::path ruta;
    std::optional<Grabador::Corte> corte;
  };

  // A destination of a show and its figures, its lost frames counted as fotogramasPerdidos does.
  struct DestinoTransmision {
    Orientacion lienzo;
    std::string nombre;
    EstadisticasClienteRTMP estadisticas;
    std::int64_t perdidos = 0;
  };

  // A start while already on is a no-op; a start refused for the operator's settings says why in `aviso`. A
  // destination's missing key is told beside the warnings still standing, and the telling goes once a key is
  // stored for it (DestinoEmision::clavesGuardadas).
  void iniciarTransmision();
  void detenerTransmision();
  void iniciarGrabacion();
  // Returns once the sound of the last frames is in (the mixer's tenth of a second behind the picture, at
  // most 1 s for all canvases together); the files are finished in the background and then revealed, every
  // canvas's together, unless noRevelarGrabaciones was called; when they cannot be shown, `aviso` says where
  // the files written whole are. A file a failure cut short, while recording or as it was finished, is never called
  // saved: `aviso` says which, how much it kept and why, beside where the files written whole are, until the
  // operator dismisses it. A recording whose every file has stopped for good (a full disk, a file that
  // cannot be created) is stopped this way by itself, and then nothing is revealed: the show goes on.
  void detenerGrabacion() { pararGrabacion(true); }
  // From now on finished recordings are not revealed: the self-test's files are read by a script, and a file
  // browser opening on every run would get in the way.
  void noRevelarGrabaciones();
  void alternarPausaGrabacion();

  // The files the current recorders have opened, horizontal canvas first.
  std::vector<std::filesystem::path> archivosGrabados() const;
  // The files of the recording running or, when none runs, of the last one, with their cuts; horizontal
  // canvas first. A stopped recording's list is final once terminandoGrabaciones is false: then each cut is
  // told as its finished file holds it, and a file that kept nothing is gone from the list.
  std::vector<ArchivoGrabacion> archivosGrabacion() const;
  // Whether the files of a stopped recording are still being finished.
  bool terminandoGrabaciones() const;
  // The destinations of the show on air or, when none is, of the last one with their figures as it ended (by
  // the operator's stop or because every destination failed); horizontal canvas first.
  std::vector<DestinoTransmision> destinosTransmision() const;
  const std::map<Orientacion, std::shared_ptr<Multitransmision>>& multitransmisiones() const {
    return multitransmisiones_;
  }
  // Every change of a destination's state while streaming (connecting, on air, reconnecting, an error),
  // with the destination's name and the state's text; also when a destination on air starts struggling
  // (its server has acknowledged nothing for seconds) and when it is on air without struggling again, with
  // the frames it lost meanwhile. On the main queue.
  Senal<const std::string&, const std::string&>& cambiosDestino() { return cambiosDestino_; }

  // The frames a destination's canvas's streaming encoder dropped while the destination was on air: from its
  // first publication until it ended (its redials included, as its client counts the frames they cost). Those
  // are missing from its stream; a destination that never went on air lost none of them.
  std::int64_t descartesAlAire(Orientacion lienzo, const Uuid& destino) const;
  // A destination's lost frames: those its client lost on the way and its descartesAlAire.
  std::int64_t fotogramasPerdidos(Orientacion lienzo, const Uuid& destino,
                                  const EstadisticasClienteRTMP& figuras) const;

  // Stops streaming and recording and waits, at most `limite`, until every recording is finished and
  // patched; the files that were not are returned (and each is reported on standard error).
  std::vector<std::filesystem::path> detenerTodo(std::chrono::milliseconds limite = std::chrono::seconds(30));

 private:
  ControlVivo(std::weak_ptr<MotorTravia> motor, Revelar revelar);
  struct GrabadorLienzo {
    Orientacion lienzo;
    std::shared_ptr<Grabador> grabador;
  };
  // What a canvas's recorder left once its files were finished.
  struct GrabacionLienzo {
    Orientacion lienzo;
    std::vector<ArchivoGrabacion> archivos;
    std::vector<Grabador::Corte> cortes;  // also of files never made
  };
  // `porElOperador`: the operator's stop or quit, after which the files are revealed; not a recording that
  // ended by itself while the show goes on.
  void pararGrabacion(bool porElOperador);
  void terminarGrabadores(std::vector<GrabadorLienzo> grabadores,
                          std::shared_ptr<plataforma::ReservaPlazoTerminar> reserva, bool revelar);
  // On the main queue once the finishing thread is done: the stop notice, and the recording's final list.
  void grabacionTerminada(std::uint64_t numero, bool ambos, const std::vector<GrabacionLienzo>& lienzos,
                          bool revelacionFallida);
  void grabadorSinEscribir(Orientacion lienzo, const std::shared_ptr<Grabador>& grabador);
  // The warning's cause of a canvas's file in the current recording: each recording has its own, so a cut
  // told after a stop is not taken back by the next recording's start.
  std::string causaGrabacion(Orientacion lienzo) const;
  void seguirDestinos(const Multitransmision& multi, Orientacion lienzo);
  // Opens or closes a destination's window of descartesAlAire as its published state changes.
  void seguirDescartes(Orientacion lienzo, const Uuid& destino, EstadoClienteRTMP::Caso caso);
  // A show none of whose destinations is on air or still trying, every one of them refused for good, sends
  // nothing: it ends as the operator's stop ends it, and the header keeps each destination's reason.
  void terminarSiTodosFallaron();
  // A destination's key was stored: the warning that it had none goes once the key is more than blanks.
  void claveGuardada(const Uuid& destino);

  std::weak_ptr<MotorTravia> motor_;
  Revelar revelar_;
  bool revelarGrabaciones_ = true;
  std::map<Orientacion, std::shared_ptr<Multitransmision>> multitransmisiones_;
  std::map<Orientacion, std::shared_ptr<Grabador>> grabadores_;
  std::set<Orientacion> sinEscribir_;  // recorders a failure has left writing nothing
  std::uint64_t numeroGrabacion_ = 0;
  std::uint64_t transmisionesRechazadas_ = 0;
  std::set<Uuid> sinClave_;  // destinations a start was refused for, their warning standing until a key comes
  Conexion clavesGuardadas_;
  bool ambosLienzos_ = false;  // of the current recording
  std::vector<ArchivoGrabacion> ultimaGrabacion_;
  int grabacionesPorTerminar_ = 0;  // stopped recordings whose files are being finished
  std::vector<DestinoTransmision> ultimaTransmision_;
  // The streaming encoder's drop count as each destination of the show went on air and as it ended.
  struct VentanaDescartes {
    std::optional<std::int64_t> desde;
    std::optional<std::int64_t> hasta;
  };
  std::map<Uuid, VentanaDescartes> descartesDestinos_;
  // Held while recording; handed to the thread that finishes the files.
  std::shared_ptr<plataforma::ReservaPlazoTerminar> reserva_;

  // Recorders being finished in the background, and the files they hold.
  std::shared_ptr<plataforma::GrupoTareas> finalizando_ = std::make_shared<plataforma::GrupoTareas>();
  struct Pendientes {
    std::mutex cerrojo;
    std::set<std::filesystem::path> archivos;
  };
  std::shared_ptr<Pendientes> pendientes_ = std::make_shared<Pendientes>();
  Senal<const std::string&, const std::string&> cambiosDestino_;
  TRAVIA_VERIFICADOR_SECUENCIA(principal_);
};

}  // namespace travia

#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Idioma.h"
#include "output/encoding/SalidaCodificada.h"
#include "output/recording/AjustesGrabador.h"
#include "platform/container/EscritorContenedor.h"
#include "platform/queues/ColaSerie.h"

namespace travia {

// Writes the packets of one encoding session into MP4 or QuickTime files
// without re-encoding. A file opens at the first video key frame and its times
// count from that frame; pausing keeps the file's timeline continuous; a split
// (by duration, size or request) always falls on a key frame; audio is held
// back and lined up with the video, with two earlier packets in front as
// decoder warm-up that the finished file's edit list cuts away again;
// fragmented files leave out the packets before their start instead.
//
// Thread: every public member from any thread. State lives on the queue
// "quelmara.travia.grabador" and is shared with its tasks, so a task never
// outlives what it uses; enviar, pausar, reanudar and dividirAhora return at
// once, empezar and the readers wait for the queue, terminar for the last
// file. Files are finished (and their edit list written) on the container
// writer's finisher thread, where alCerrarArchivo runs. terminar must not be
// called from the queue or from alCerrarArchivo.
class Grabador : public SalidaCodificada {
 public:
  enum class Estado { detenido, grabando, pausado };

  // A file of the recording that a failure cut short, while it was written or as it was finished, or never
  // let begin.
  struct Corte {
    std::filesystem::path archivo;   // the one that was to be created when none was; empty without a name
    // Once the file is finished, the seconds of picture it keeps; until then, the file time of the last
    // picture written. None when the file never began, or kept nothing and was removed.
    std::optional<double> segundos;
    Redaccion motivo;                // "el disco está lleno", in the language in force
  };

  explicit Grabador(AjustesGrabador ajustes = AjustesGrabador());
  ~Grabador() override;
  Grabador(const Grabador&) = delete;
  Grabador& operator=(const Grabador&) = delete;

  // Set by the owner before empezar and left alone afterwards: a recording's start takes its own copy.
  AjustesGrabador ajustes;
  std::function<void(const std::filesystem::path&)> alAbrirArchivo;
  std::function<void(const std::filesystem::path&, const std::optional<std::string>& error)> alCerrarArchivo;
  std::function<void()> pedirFotogramaClave;
  // A file that cannot be created, started, written or finished: the operator must not
  // believe a recording runs, or was kept whole. Handed over as a way to write it ("No se pudo
  // grabar: …") in the language in force, then and after a change.
  std::function<void(Redaccion)> alError;
  // A failure has left the recording writing nothing more until it is ended: a file that could not be
  // created, or one that stopped being written with no split to open the next. Called once, after alError.
  std::function<void()> alDejarDeEscribir;
  // Something the operator should know that does not stop the recording.
  std::function<void(const std::string&)> alAviso;
  bool forzarClaves = false;
  // What the end of a recording may take in all, from terminar: the owner's wait for the finished file and
  // the destructor's wait for the queue share it.
  std::chrono::nanoseconds plazoFin = kPlazoFin;

 private:
  struct Nucleo;
  std::shared_ptr<Nucleo> nucleo_;

 public:
  // Counted on the queue, readable from any thread.
  std::atomic<std::int64_t>& paquetesDescartados;

  void empezar(const ConfigVideoCodificada& video, const ConfigAudioCodificada& audio) override;
  void enviar(const Paquete& paquete) override;
  void terminar() override;

  void pausar();
  void reanudar();
  void dividirAhora();

  Estado estado() const;
  // The files of this recording, but for one a failure left with nothing, which is removed.
  std::vector<std::filesystem::path> archivos() const;
  // The files of this recording a failure cut or kept from beginning, in order. After terminar, final: each
  // file's cut is told as the finished file holds it.
  std::vector<Corte> cortes() const;
  // File time of the last video sample written.
  double duracionArchivo() const;
  std::int64_t bytesArchivo() const;

  // Track descriptions of the container writer; none for sizes that do not
  // fit or a missing decoder configuration.
  static std::optional<plataforma::PistaVideoContenedor> formatoVideo(const ConfigVideoCodificada& config);
  static std::optional<plataforma::PistaAudioContenedor> formatoAudio(const ConfigAudioCodificada& config);

  // Packets waiting for the queue beyond which new ones are dropped and counted.
  static constexpr int kMaxPendientes = 2048;
  static constexpr std::chrono::seconds kPlazoFin{30};

 private:
  static constexpr std::int64_t kSinFinPedido = 0;
  static constexpr std::chrono::milliseconds kEsperaMinimaCola{500};

  plataforma::ColaSerie cola_{"quelmara.travia.grabador"};
  // When terminar was last asked, in the steady clock's ticks.
  std::atomic<std::int64_t> finPedido_{kSinFinPedido};
};

}  // namespace travia

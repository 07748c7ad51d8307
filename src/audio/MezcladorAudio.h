#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/CanalAudioMezcla.h"
#include "audio/MedidorNivelAudio.h"
#include "audio/SalidaMonitoreoAudio.h"
#include "audio/filters/ContextoFiltroAudio.h"
#include "platform/queues/ColaSerie.h"
#include "platform/queues/VerificadorSecuencia.h"

namespace travia {

struct BloqueAudio;
class FuenteMedios;

// The program-wide mixer: every 5 ms it renders, in 480-sample quanta, the part
// of the timeline that lies more than `latencia` behind the media clock, and
// hands the program out as contiguous 1024-sample blocks.
// Thread: public operations from any thread (serialised by the mixer lock);
// the tick and alBloque on the queue "Quelmara.Mezclador".
//
// Lock order for whoever hangs encoders on alBloque (alBloque runs under the
// mixer lock):
//   mixer lock -> session lock: the lock of the list of encoding sessions is
//     held only to copy that list, then released before any session is fed;
//   mixer lock -> encoder lock: each session's audio encoder is fed from the
//     copy, outside the session lock;
//   the encoder lock is never taken inside the session lock, and nothing
//     calls into the mixer while holding the session lock (adding or removing
//     a session takes the session lock alone).
class MezcladorAudio : public std::enable_shared_from_this<MezcladorAudio> {
 public:
  using FuenteTiempo = std::function<double()>;
  using ManejadorBloque = std::function<void(const BloqueAudio&)>;
  using Canales = std::vector<std::shared_ptr<CanalAudioMezcla>>;

  static constexpr std::int64_t tamanoCuanto = 480;
  static constexpr std::int64_t tamanoBloque = 1024;
  static constexpr double latencia = 0.1;

  // A null monitor means the null output; a null clock means Reloj::ahora.
  static std::shared_ptr<MezcladorAudio> crear(std::shared_ptr<SalidaMonitoreoAudio> monitor = nullptr,
                                               FuenteTiempo reloj = nullptr);
  ~MezcladorAudio();
  MezcladorAudio(const MezcladorAudio&) = delete;
  MezcladorAudio& operator=(const MezcladorAudio&) = delete;

  void iniciar();
  void detener();

  // Returns the channel already fed by this very source when there is one.
  std::shared_ptr<CanalAudioMezcla> conectar(const std::shared_ptr<FuenteMedios>& fuente,
                                             std::optional<std::string> id = std::nullopt,
                                             std::optional<std::string> nombre = std::nullopt, bool global = false);
  std::shared_ptr<CanalAudioMezcla> canal(const std::shared_ptr<FuenteMedios>& fuente) const;
  std::shared_ptr<CanalAudioMezcla> canal(std::string_view id) const;
  std::shared_ptr<CanalAudioMezcla> agregarCanal(const std::string& id, const std::string& nombre, bool global);
  void quitar(const std::shared_ptr<CanalAudioMezcla>& canal);
  // Every non-global channel whose source is not listed falls silent.
  void establecerFuentesActivas(const std::vector<std::shared_ptr<FuenteMedios>>& fuentes);

  std::optional<std::string> dispositivoMonitoreo() const;
  void establecerDispositivoMonitoreo(std::optional<std::string> uid);

  // Renders as the tick does, up to `tiempo` instead of now − latencia.
  void procesar(double hasta);
  // The next quantum starts at floor(tiempo × 48000); pending output is dropped.
  void reiniciar(double en);
  double tiempoMezclado() const;

  float volumenMaestroDB() const;
  void establecerVolumenMaestroDB(float db);
  // Runs on the mixer queue under the mixer lock: it must not call back into
  // the mixer.
  void establecerAlBloque(ManejadorBloque manejador);
  bool monitoreoHabilitado() const;
  void establecerMonitoreoHabilitado(bool habilitado);

  Canales canales() const;
  MedidorNivelAudio& medidorMaestro() noexcept { return medidorMaestro_; }
  const std::shared_ptr<SalidaMonitoreoAudio>& monitor() const noexcept { return monitor_; }
  std::int64_t bloquesEntregados() const;
  std::int64_t cuantosProcesados() const;

 private:
  template <typename T>
  T bajoCerrojo(const T& campo) const {
    std::lock_guard guardia(cerrojo_);
    return campo;
  }
  template <typename T>
  void fijarBajoCerrojo(T& campo, T valor) {
    std::lock_guard guardia(cerrojo_);
    campo = std::move(valor);
  }

  static constexpr std::int64_t noIniciado = std::numeric_limits<std::int64_t>::min();

  MezcladorAudio(std::shared_ptr<SalidaMonitoreoAudio> monitor, FuenteTiempo reloj);

  void tick();
  void procesarHastaIndice(std::int64_t objetivo);
  void renderizarCuanto(std::int64_t a);
  void emitirBloques();
  void reservarParaCanales(std::size_t n);
  void arrancarMonitorSiPendiente();
  void reiniciarSinCerrojo(double en);
  std::shared_ptr<CanalAudioMezcla> anexarCanal(std::string id, std::string nombre,
                                                std::weak_ptr<FuenteMedios> fuente, bool global);
  // The public lookups and conectar, for callers that already hold cerrojo_.
  std::shared_ptr<CanalAudioMezcla> canalSinCerrojo(const std::shared_ptr<FuenteMedios>& fuente) const;
  std::shared_ptr<CanalAudioMezcla> canalSinCerrojo(std::string_view id) const;
  std::shared_ptr<CanalAudioMezcla> conectarSinCerrojo(const std::shared_ptr<FuenteMedios>& fuente,
                                                       std::optional<std::string> id, std::optional<std::string> nombre,
                                                       bool global);

  const FuenteTiempo reloj_;
  const std::shared_ptr<SalidaMonitoreoAudio> monitor_;
  MedidorNivelAudio medidorMaestro_;

  // guards: every member from here to cerrojoMonitor_; the tick runs whole
  // under it. Plain, not recursive: a public operation that needs another one
  // calls its ...SinCerrojo form, and nothing that runs under it (the filters,
  // alBloque, a source's establecerAlAudio and ajustes) calls back into the
  // mixer.
  mutable std::mutex cerrojo_;
  float volumenMaestroDB_ = 0.0F;
  ManejadorBloque alBloque_;
  bool monitoreoHabilitado_ = true;
  Canales canales_;
  std::int64_t posMezcla_ = noIniciado;
  std::vector<float> salidaL_;
  std::vector<float> salidaR_;
  std::int64_t salidaPos_ = 0;
  plataforma::TemporizadorRepetido temporizador_;
  bool monitorIntentado_ = false;
  bool arranqueMonitorPendiente_ = false;
  std::int64_t bloquesEntregados_ = 0;
  std::int64_t cuantosProcesados_ = 0;

  // Scratch sized when channels are added, so a warm tick allocates nothing
  // but the blocks it hands out. Each channel keeps its raw quantum apart from
  // the working pair the filters change, so a sidechain hears the raw sound.
  Canales instantanea_;
  std::vector<std::vector<float>> crudosL_;
  std::vector<std::vector<float>> crudosR_;
  std::vector<std::string> nombres_;
  std::vector<CanalAudioMezcla::LecturaMezcla> lecturas_;
  std::vector<float> trabajoL_;
  std::vector<float> trabajoR_;
  std::vector<float> mezclaL_;
  std::vector<float> mezclaR_;
  std::vector<float> monL_;
  std::vector<float> monR_;
  ContextoFiltroAudio contexto_;

  // Starting and stopping the monitor can take as long as the device wants;
  // they are serialised here, never under cerrojo_.
  mutable std::mutex cerrojoMonitor_;

  plataforma::ColaSerie cola_{"Quelmara.Mezclador"};
  // Quanta are made on one sequence: the mixer queue's tick, or whoever
  // calls procesar in its place (checked in debug builds).
  TRAVIA_VERIFICADOR_SECUENCIA(secuenciaCuantos_);
};

}  // namespace travia

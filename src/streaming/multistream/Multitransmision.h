#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/Senal.h"
#include "output/encoding/SalidaCodificada.h"
#include "platform/queues/TemporizadorRepetido.h"
#include "platform/queues/VerificadorSecuencia.h"
#include "streaming/multistream/DestinoMultitransmision.h"
#include "streaming/rtmp/ClienteRTMP.h"

namespace travia {

// One encode of one canvas sent to several destinations: the canvas's encoding session sees a single output,
// and every call is handed on to one RTMP client per destination, in list order. A client that fails or
// reconnects reports it in its own statistics and never disturbs the others. The clients' figures are
// gathered once a second into estadisticasPorDestino, published only when some figure changed.
// Every client asks the encode for a key frame as its publication begins, through the one request the session
// handed over.
// Thread: empezar/enviar/terminar/agregar/quitar/reintentar/pedirClaveCon and the readers from any thread (the
// client list is copied under one lock, and clients are called outside it); estadisticasPorDestino and its
// signal on the main queue, where the refresh runs.
class Multitransmision final : public SalidaCodificada, public std::enable_shared_from_this<Multitransmision> {
 public:
  using EstadisticasPorDestino = std::map<Uuid, EstadisticasClienteRTMP>;

  struct Entrada {
    DestinoMultitransmision destino;
    EstadisticasClienteRTMP estadisticas;
  };

  // One idle client per active destination, in the given order; inactive ones appear nowhere.
  static std::shared_ptr<Multitransmision> crear(const std::vector<DestinoMultitransmision>& destinos,
                                                 OpcionesClienteRTMP opciones = {});
  ~Multitransmision() override;

  Multitransmision(const Multitransmision&) = delete;
  Multitransmision& operator=(const Multitransmision&) = delete;

  // Keeps the newest configuration for clients added or restarted later, starts every client (a running one
  // ignores it) and (re)starts the one-second refresh.
  void empezar(const ConfigVideoCodificada& video, const ConfigAudioCodificada& audio) override;
  void enviar(const Paquete& paquete) override;
  void terminar() override { terminar(nullptr); }
  // Ends every client; once all have closed, on the main queue: the refresh stops, runs one last time, and
  // alTerminar runs (also when this object is gone by then). The clients stay listed with their final state.
  void terminar(std::function<void()> alTerminar);
  // Handed to every client, those added later too.
  void pedirClaveCon(std::function<void()> pedirClave) override;

  // Adds a client whatever `activo` says; it starts at once when a configuration is stored.
  void agregar(const DestinoMultitransmision& destino);
  // Ends and removes the first client of that destination id; nothing when there is none.
  void quitar(const Uuid& id);
  // Closes the destination's client and starts it again with the stored configuration; nothing when none is
  // stored (before empezar, after terminar) or no client has the id.
  void reintentar(const Uuid& id);

  std::shared_ptr<ClienteRTMP> cliente(const Uuid& id) const;
  std::vector<DestinoMultitransmision> destinos() const;
  std::vector<std::shared_ptr<ClienteRTMP>> clientesRTMP() const;
  // Every client's current figures, in list order.
  std::vector<Entrada> estadisticas() const;
  bool algunoTransmitiendo() const;
  const OpcionesClienteRTMP& opciones() const { return opciones_; }

  // Main queue only.
  const EstadisticasPorDestino& estadisticasPorDestino() const;
  Senal<const EstadisticasPorDestino&>& cambioEstadisticas() { return cambioEstadisticas_; }

 private:
  struct Par {
    DestinoMultitransmision destino;
    std::shared_ptr<ClienteRTMP> cliente;
  };
  // The list is replaced, never changed in place, so a sender takes it with one reference under the lock.
  using Lista = std::vector<Par>;
  using Configuracion = std::pair<ConfigVideoCodificada, ConfigAudioCodificada>;

  explicit Multitransmision(OpcionesClienteRTMP opciones);

  std::shared_ptr<const Lista> lista() const;
  std::optional<Configuracion> configuracion() const;
  Par crearPar(const DestinoMultitransmision& destino) const;
  std::shared_ptr<ClienteRTMP> agregarSinEmpezar(const DestinoMultitransmision& destino);
  void reiniciarTemporizador();
  void finTerminar();
  void refrescar();

  mutable std::mutex candado_;
  std::shared_ptr<const Lista> clientes_;       // guarded by candado_
  std::optional<Configuracion> configuracion_;  // guarded by candado_
  std::function<void()> pedirClave_;            // guarded by candado_
  const OpcionesClienteRTMP opciones_;

  // Main queue only.
  EstadisticasPorDestino estadisticasPorDestino_;
  plataforma::TemporizadorRepetido temporizador_;
  Senal<const EstadisticasPorDestino&> cambioEstadisticas_;
  TRAVIA_VERIFICADOR_SECUENCIA(principal_);
};

}  // namespace travia

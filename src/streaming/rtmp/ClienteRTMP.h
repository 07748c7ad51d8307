#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Idioma.h"
#include "output/encoding/SalidaCodificada.h"
#include "platform/queues/ColaSerie.h"
#include "platform/queues/TemporizadorRepetido.h"
#include "platform/queues/VerificadorSecuencia.h"
#include "streaming/rtmp/ColaEnvioRTMP.h"
#include "streaming/rtmp/DireccionRTMP.h"
#include "streaming/rtmp/LectorChunksRTMP.h"
#include "streaming/rtmp/TroceadorChunksRTMP.h"
#include "streaming/rtmp/ValorAMF0.h"

namespace travia {

namespace plataforma {
class ConexionRed;
struct ErrorRed;
enum class EstadoConexionRed;
}  // namespace plataforma

struct OpcionesClienteRTMP {
  bool reconectarAutomaticamente = true;
  int reintentosMaximos = 20;
  double segundosEntreReintentos = 10;
  bool reintentarConexionInicial = false;
  double segundosMaximosEnCola = 3;
  double segundosLimiteConexion = 15;
  double segundosVaciadoAlTerminar = 5;
  // A connection on air whose server has acknowledged nothing this long while media waited is given up and
  // dialled again. After an outage TCP retransmits on a backed-off timer, tens of seconds apart, while a new
  // connection goes through at once; a server busy for a shorter while still recovers on the same one.
  double segundosSinAcuseMaximos = 20;

  bool operator==(const OpcionesClienteRTMP&) const = default;
};

// The public state of one client, with the text the interface shows; an
// error's reason is written in the language in force each time it is read.
// Thread: plain value.
class EstadoClienteRTMP {
 public:
  enum class Caso { reconectando, error, desconectado, conectando, transmitiendo };

  EstadoClienteRTMP() = default;
  static EstadoClienteRTMP reconectando(int intento, int maximo) { return {Caso::reconectando, intento, maximo, {}}; }
  static EstadoClienteRTMP error(Redaccion mensaje) {
    return {Caso::error, 0, 0, std::make_shared<const Redaccion>(std::move(mensaje))};
  }
  static EstadoClienteRTMP error(std::string mensaje) {
    return error([mensaje = std::move(mensaje)] { return mensaje; });
  }
  static EstadoClienteRTMP desconectado() { return {}; }
  static EstadoClienteRTMP conectando() { return {Caso::conectando, 0, 0, {}}; }
  static EstadoClienteRTMP transmitiendo() { return {Caso::transmitiendo, 0, 0, {}}; }

  Caso caso() const { return caso_; }
  int intento() const { return intento_; }
  int maximo() const { return maximo_; }
  std::string mensaje() const { return mensaje_ ? (*mensaje_)() : std::string(); }
  bool esError() const { return caso_ == Caso::error; }
  std::string descripcion() const;

  // Alike when they say the same now.
  bool operator==(const EstadoClienteRTMP& otro) const {
    return caso_ == otro.caso_ && intento_ == otro.intento_ && maximo_ == otro.maximo_ && mensaje() == otro.mensaje();
  }

 private:
  EstadoClienteRTMP(Caso c, int i, int m, std::shared_ptr<const Redaccion> t)
      : caso_(c), intento_(i), maximo_(m), mensaje_(std::move(t)) {}
  Caso caso_ = Caso::desconectado;
  int intento_ = 0;
  int maximo_ = 0;
  std::shared_ptr<const Redaccion> mensaje_;  // shared: the state is copied at every publication
};

struct EstadisticasClienteRTMP {
  EstadoClienteRTMP estado;
  double kbps = 0;
  // A frame is sent once the server's system has acknowledged it whole, and lost once it can no longer
  // get there; one handed to a connection is neither until then.
  int fotogramasEnviados = 0;
  int fotogramasPerdidos = 0;
  // Of the lost, the inter frames that went by as a publication began (going live, or on air again after a
  // reconnection), before the key frame it asked the encoder for.
  int perdidosEsperandoClave = 0;
  // Video waits for a key frame, and the inter frames that go by meanwhile are lost.
  bool esperandoClave = false;
  // The lost count when the server last took something: where the current silence began.
  int perdidosAntesDelSilencio = 0;
  double segundosTransmitiendo = 0;
  std::int64_t bytesEnCola = 0;
  double segundosEnCola = 0;
  std::int64_t bytesEnviados = 0;
  int reconexiones = 0;
  // Seconds the server has acknowledged nothing while media waited or was on its way; 0 otherwise.
  double segundosSinAcuse = 0;
  // While reconnecting: why the last connection ended, as the client saw it, or, when the server keeps ending
  // publications soon after they began, that it does and how many times in a row. Written in the language in
  // force each time it is read; null otherwise.
  std::shared_ptr<const Redaccion> motivoReconexion;

  // A destination whose server has acknowledged nothing for this long, though its state still says it
  // transmits, is struggling: blackholed, stalled or far too slow.
  static constexpr double segundosParaDificultad = 5;
  bool conDificultades() const {
    return estado.caso() == EstadoClienteRTMP::Caso::transmitiendo && segundosSinAcuse >= segundosParaDificultad;
  }
  // The state's text, after why the client reconnects when it does; or, while struggling, how long the
  // server has been silent.
  std::string descripcion() const;

  bool operator==(const EstadisticasClienteRTMP&) const = default;
};

// One RTMP or RTMPS publishing connection to one destination. Each time its
// publication begins (the first time and after a reconnection) it asks the
// encoder for a key frame and counts the frames that go by until one comes.
// Thread: empezar/enviar/terminar/pedirClaveCon/estadisticas/estado from any
// thread (work is queued on the client's own serial queue, where the key-frame
// request is made); estadisticasPublicadas and alCambiar on the main queue,
// where the publications and callbacks arrive.
class ClienteRTMP : public SalidaCodificada, public std::enable_shared_from_this<ClienteRTMP> {
 public:
  static std::shared_ptr<ClienteRTMP> crear(std::string servidor, std::string clave, std::string nombre,
                                            OpcionesClienteRTMP opciones = {});
  ~ClienteRTMP() override;

  void empezar(const ConfigVideoCodificada& video, const ConfigAudioCodificada& audio) override;
  void enviar(const Paquete& paquete) override;
  void terminar() override { terminar(nullptr); }
  void terminar(std::function<void()> alTerminar);
  void pedirClaveCon(std::function<void()> pedirClave) override;

  EstadisticasClienteRTMP estadisticas() const;
  EstadoClienteRTMP estado() const;

  const EstadisticasClienteRTMP& estadisticasPublicadas() const { return publicadas_; }
  void alCambiar(std::function<void(const EstadisticasClienteRTMP&)> callback) { alCambiar_ = std::move(callback); }

  const std::string nombre;
  const std::string servidor;
  const std::string clave;
  const OpcionesClienteRTMP opciones;

 private:
  enum class Fase { inactiva, handshakeS0S1, handshakeS2, conectandoApp, creandoFlujo, publicando, transmitiendo, cerrando };

  ClienteRTMP(std::string servidor, std::string clave, std::string nombre, OpcionesClienteRTMP opciones);

  template <class F>
  void enCola(F&& f);

  void empezarEnCola(ConfigVideoCodificada video, ConfigAudioCodificada audio);
  void enviarEnCola(Paquete paquete);
  void terminarEnCola(std::function<void()> alTerminar);
  void conectar();
  void cambioConexion(plataforma::EstadoConexionRed estado, const std::optional<plataforma::ErrorRed>& error);
  Redaccion mensajeError(const plataforma::ErrorRed& error) const;
  // `texto` says why, in the language in force whenever the state is shown. `propia`: the client gave the
  // connection up itself, so no server ended it.
  void falla(Redaccion texto, bool propia = false);
  void terminarYAvisar(EstadoClienteRTMP estado);
  void cerrarDelTodo();
  void cerrarConexionYDesconectar(std::uint64_t gen);
  void soltarAbandonada();
  // Ends the current connection; what it held unconfirmed is settled once it has told what its peer
  // acknowledged last.
  void cerrarConexion(bool reiniciar = false);
  void cerrarYLiquidar(const std::shared_ptr<plataforma::ConexionRed>& conexion, std::deque<std::uint64_t> fines,
                       bool reiniciar);
  void liquidar(std::uint64_t sesion, const std::deque<std::uint64_t>& fines, std::uint64_t confirmados);
  void anunciarFin(EstadoClienteRTMP estado);

  void mandarCrudo(Bytes bytes);
  void mandar(const MensajeRTMP& m, std::uint8_t canal);
  void mandarComando(const std::vector<ValorAMF0>& valores, std::uint8_t canal, std::uint32_t flujo);
  void recibirSiguiente();
  void alRecibir(std::uint64_t gen, Bytes datos, bool completo, const std::optional<plataforma::ErrorRed>& error);
  void procesarHandshake(const Bytes& datos);
  void procesarChunks(std::span<const std::uint8_t> datos);
  void manejarMensaje(const MensajeRTMP& m);
  void procesarComando(const std::vector<ValorAMF0>& valores);
  void publicacionIniciada();
  std::string sinSecretos(std::string texto) const;

  void vaciarCola();
  void bombear();
  void alCompletarLote(std::uint64_t gen, std::int64_t tamano, bool ok);
  void pedirConfirmados();
  void contarConfirmados(std::uint64_t gen, std::uint64_t confirmados);

  void iniciarTemporizador();
  void tic();
  void publicar();
  void modificar(const std::function<void(EstadisticasClienteRTMP&)>& cambio);
  // Leaves the reason for reconnecting empty unless one is given.
  void fijarEstado(EstadoClienteRTMP estado, Redaccion motivo = {});

  plataforma::ColaSerie cola_;
  mutable std::mutex candado_;
  EstadisticasClienteRTMP instantanea_;

  // Main queue only.
  EstadisticasClienteRTMP publicadas_;
  std::function<void(const EstadisticasClienteRTMP&)> alCambiar_;

  // Client queue only (the methods that touch it check so).
  TRAVIA_VERIFICADOR_SECUENCIA(secuenciaCola_);
  std::optional<DireccionRTMP> direccion_;
  std::optional<ConfigVideoCodificada> video_;
  std::optional<ConfigAudioCodificada> audio_;
  std::function<void()> pedirClave_;
  bool activo_ = false;
  bool finalizando_ = false;
  std::function<void()> alTerminarCallback_;
  std::shared_ptr<ClienteRTMP> mantenerVivo_;  // from terminar until closed
  std::shared_ptr<plataforma::ConexionRed> conexion_;
  // A connection given up because its server fell silent, held until a new one reaches the server, with
  // where each frame it still holds unconfirmed ends.
  std::shared_ptr<plataforma::ConexionRed> abandonada_;
  std::deque<std::uint64_t> finesAbandonada_;
  std::uint64_t bytesDados_ = 0;  // to the current connection
  // Each start is a session of its own; an ended connection settles only within its own.
  std::uint64_t sesion_ = 0;
  int liquidacionesPendientes_ = 0;
  std::optional<EstadoClienteRTMP> finPendiente_;  // told once every ended connection is settled
  std::uint64_t generacion_ = 0;
  Fase fase_ = Fase::inactiva;
  Bytes bufHandshake_;
  LectorChunksRTMP lector_;
  TroceadorChunksRTMP troceador_;
  std::uint32_t idFlujo_ = 1;
  double transaccion_ = 0;
  double transaccionConnect_ = 0;
  double transaccionCreate_ = 0;
  std::uint64_t bytesRecibidos_ = 0;
  std::uint64_t ultimoAcuse_ = 0;
  std::uint64_t ventanaAcuse_ = 2500000;
  std::uint32_t ventanaEnviada_ = 0;
  bool publishEnviado_ = false;
  bool yaTransmitio_ = false;
  int intentosReconexion_ = 0;
  double inicioPublicacion_ = 0;  // of the publication on air
  int cortesTempranos_ = 0;       // publications in a row the server ended soon after they began

  ColaEnvioRTMP colaEnvio_{opciones.segundosMaximosEnCola};

  plataforma::TemporizadorRepetido temporizador_;
  std::int64_t bytesSegundo_ = 0;
  double ultimoTic_ = 0;
  double ultimoAvance_ = 0;  // last send the system took, or the start of the wait for one
  std::optional<double> inicioTransmision_;
};

}  // namespace travia

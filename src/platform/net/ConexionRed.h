#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/queues/Tarea.h"

namespace travia::plataforma {

enum class EstadoConexionRed { preparando, lista, fallida, cancelada };

enum class TipoErrorRed { tls, resolucion, otro };

// Why a TLS handshake failed, where the peer's answer tells: each known cause asks the user for something
// else (trust the server's authority, use the name its certificate carries, address it without TLS). Only
// an answer that is no TLS shows a server does not speak it: a handshake that runs out of time or that the
// server ends says nothing of what it speaks (a busy server that spoke TLS a minute ago does either).
enum class CausaTls {
  otra,
  certificadoNoConfiable,
  certificadoDeOtroNombre,
  sinTls,
  tiempoAgotado,
  cerradaEnSaludo,
};

// How a connection that was up ended, where the system told: a reset (the peer, or something on the way,
// dropped it at once) and a peer that stopped answering read differently to the user than a plain close.
enum class CausaRed { otra, reiniciada, tiempoAgotado };

struct ErrorRed {
  TipoErrorRed tipo = TipoErrorRed::otro;
  // The library's own words: for logs, and, for a TLS failure of no known cause, OpenSSL's account of it
  // (English), the only one there is; empty when OpenSSL gave none.
  std::string detalle;
  CausaTls causaTls = CausaTls::otra;  // for tipo tls
  CausaRed causaRed = CausaRed::otra;  // for tipo otro
};

struct OpcionesConexionRed {
  std::string host;
  std::uint16_t puerto = 0;
  bool tls = false;
  // Covers name lookup, TCP connect and the TLS handshake together.
  std::chrono::milliseconds limiteConexion{std::chrono::seconds(15)};
  std::chrono::seconds inactividadKeepAlive{10};
  // Bytes the system may hold that it has not yet put on the wire; 0 leaves it to the system, which takes
  // megabytes. A live stream bounds it, so a peer that stops acknowledging shows up as its own queue growing
  // within a moment instead of seconds of media going stale out of its sight. Only the unsent part is
  // bounded: what is on its way is left to the system's tuning, so a long path carries what its link can,
  // where a fixed send buffer would cap it near that buffer per round trip.
  std::size_t limiteNoEnviados = 0;
};

// Posts a task to the owner's queue (a serial queue's enviador()).
using EntregadorRed = Enviador;

// One TCP connection, optionally wrapped in TLS. The socket work runs on one
// shared network thread; every callback is delivered through the owner's
// entregador, so the owner sees them on its own queue, in order.
// TLS always verifies the certificate chain against the system store (or
// SSL_CERT_FILE / SSL_CERT_DIR) and the host name or IP address; it speaks
// TLS 1.2 or newer and sends SNI only for host names.
// Thread: every call from the owner's queue; callbacks arrive there.
class ConexionRed {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using AlCambiarEstado = std::function<void(EstadoConexionRed, const std::optional<ErrorRed>&)>;
  // completo: the peer ended its outgoing stream; no more data will come.
  using AlRecibir = std::function<void(Bytes datos, bool completo, const std::optional<ErrorRed>& error)>;
  using AlEnviar = std::function<void(const std::optional<ErrorRed>& error)>;
  // How many bytes of what the owner sent, counted from its first send in the order given, the peer's system
  // has acknowledged: the peer has them, whatever becomes of the connection afterwards. What the system took
  // and has not had acknowledged may still die with the connection.
  using AlConfirmar = std::function<void(std::uint64_t confirmados)>;

  static std::shared_ptr<ConexionRed> crear(EntregadorRed entregador, OpcionesConexionRed opciones);
  ~ConexionRed();

  void alCambiarEstado(AlCambiarEstado manejador);
  void iniciar();
  // At most one receive is outstanding; it completes with 1…maximo bytes.
  void recibir(std::size_t maximo, AlRecibir alRecibir);
  // Sends complete in the order they were issued.
  void enviar(Bytes datos, AlEnviar alEnviar);
  // Sends what is given, then ends our outgoing stream (TLS close_notify, then
  // a TCP half-close). Nothing may be sent after it.
  void enviarFinal(Bytes datos, AlEnviar alEnviar);
  // What the peer has acknowledged so far (see AlConfirmar), on the owner's queue; not after a cancel.
  void confirmados(AlConfirmar alSaber);
  // Closes at once; no callback runs afterwards (when called on the owner's queue), but alCerrar, which
  // is told what the peer had acknowledged when the connection ended (as it failed, or now).
  void cancelar(AlConfirmar alCerrar = nullptr);
  // As cancelar, with a reset: the peer learns the connection is over as soon as the reset reaches it,
  // where a plain close of a connection with bytes still unacknowledged leaves the system retrying them
  // on its backed-off timer, and the peer in the dark until one of those gets through.
  void abortar(AlConfirmar alCerrar = nullptr);

  EstadoConexionRed estado() const;
  // True while TCP is up and the TLS handshake has not finished: a limit
  // reached here ran out on the handshake, not on the connection.
  bool enSaludoTls() const;

 private:
  struct Impl;
  explicit ConexionRed(std::shared_ptr<Impl> impl);
  void enviarTrabajo(std::move_only_function<void(Impl&)> trabajo);
  // Shared with the pending asio handlers, which keep it alive after a cancel.
  std::shared_ptr<Impl> impl_;
};

}  // namespace travia::plataforma

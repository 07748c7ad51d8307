#include "platform/net/ConexionRed.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <fmt/format.h>
#include <asio/connect.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include <pthread.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace travia::plataforma {

namespace {

std::string erroresOpenSSL() {
  std::string texto;
  while (unsigned long e = ERR_get_error()) {
    char linea[256];
    ERR_error_string_n(e, linea, sizeof linea);
    if (!texto.empty()) texto += "; ";
    texto += linea;
  }
  return texto;
}

// A failed handshake's cause: the certificate check's verdict when it refused the peer, else the first error
// OpenSSL queued. Empties the error queue.
ErrorRed errorSaludo(const SSL* ssl) {
  const unsigned long primero = ERR_peek_error();
  const long verificacion = SSL_get_verify_result(ssl);
  std::string razones;
  while (unsigned long e = ERR_get_error()) {
    const char* razon = ERR_reason_error_string(e);
    char linea[256];
    if (!razon) {
      ERR_error_string_n(e, linea, sizeof linea);
      razon = linea;
    }
    if (!razones.empty()) razones += "; ";
    razones += razon;
  }
  ErrorRed error{TipoErrorRed::tls, razones};
  if (verificacion != X509_V_OK) {
    error.detalle = X509_verify_cert_error_string(verificacion);
    switch (verificacion) {
      case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
      case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
      case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
      case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      case X509_V_ERR_CERT_UNTRUSTED:
      case X509_V_ERR_CERT_REJECTED: error.causaTls = CausaTls::certificadoNoConfiable; break;
      case X509_V_ERR_HOSTNAME_MISMATCH:
      case X509_V_ERR_IP_ADDRESS_MISMATCH: error.causaTls = CausaTls::certificadoDeOtroNombre; break;
      default: break;
    }
    return error;
  }
  // What came back is no TLS record: a server of another protocol answered our hello.
  if (ERR_GET_LIB(primero) == ERR_LIB_SSL) {
    switch (ERR_GET_REASON(primero)) {
      case SSL_R_WRONG_VERSION_NUMBER:
      case SSL_R_PACKET_LENGTH_TOO_LONG:
      case SSL_R_UNKNOWN_PROTOCOL: error.causaTls = CausaTls::sinTls; break;
      default: break;
    }
  }
  return error;
}

// Once per process: the system does not change under us, and every connection would say the same.
void avisarSinLimiteNoEnviados(int error) {
  static std::once_flag unaVez;
  std::call_once(unaVez, [error] {
    fmt::print(stderr,
               "[red] el sistema rechaza acotar lo no enviado (TCP_NOTSENT_LOWAT: {}); se acota el búfer de envío\n",
               std::strerror(error));
  });
}

// Bytes of ours the peer's system has acknowledged, or none where the system does not tell. The field
// follows the C library's struct in the system's own (append-only) layout, which that library's header
// stops short of.
std::optional<std::uint64_t> bytesAcusados(int socket) {
  struct {
    tcp_info base;
    std::uint64_t ritmo, ritmoMaximo, acusados;
  } info{};
  socklen_t largo = sizeof info;
  if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &largo) != 0) return std::nullopt;
  if (largo < offsetof(decltype(info), acusados) + sizeof info.acusados) return std::nullopt;
  // The system counts the acknowledgement of our SYN among them, a byte of no data.
  return info.acusados > 0 ? info.acusados - 1 : 0;
}

// One thread for every connection's socket work: the owners' queues only see
// the callbacks, so a slow owner never stalls the I/O of another.
class HiloRed {
 public:
  static asio::io_context& contexto() {
    static HiloRed hilo;
    return *hilo.contexto_;
  }

 private:
  // OpenSSL's start-up leaves per-thread state (an error queue) on the thread
  // that calls it, so it is started here rather than on the first owner's queue,
  // whose thread may still be ending when the process exits. Waiting for it
  // registers OpenSSL's exit-time cleanup before this object's destructor, so
  // that cleanup runs after the thread has been joined and has released its
  // error queue and random generators.
  HiloRed() : guardia_(asio::make_work_guard(*contexto_)) {
    hilo_ = std::thread([this] {
      pthread_setname_np(pthread_self(), "quelmara.red");
      OPENSSL_init_ssl(0, nullptr);
      iniciado_.set_value();
      contexto_->run();
      OPENSSL_thread_stop();
    });
    iniciado_.get_future().wait();
  }
  ~HiloRed() {
    guardia_.reset();
    contexto_->stop();
    hilo_.join();
  }

  // Never destroyed: a connection whose owner's thread outlives the exit-time
  // destructors (an RTMP client still closing when the process ends) still
  // posts its cancellation here and lets go of its socket against this
  // context. Once the thread below has been joined that work simply never runs.
  asio::io_context* const contexto_ = new asio::io_context;
  asio::executor_work_guard<asio::io_context::executor_type> guardia_;
  // A member, not a local: the thread may still be inside set_value when the wait returns.
  std::promise<void> iniciado_;
  std::thread hilo_;
};

}  // namespace

struct ConexionRed::Impl : std::enable_shared_from_this<ConexionRed::Impl> {
  struct Escritura {
    Bytes datos;
    AlEnviar alEnviar;   // may be empty for TLS records the user did not ask for
    bool cerrarEnvio = false;
    std::size_t delUsuario = 0;  // in wire form: the owner's bytes these carry
  };
  // Where a wire write that carries the owner's bytes lies on the wire and in the owner's stream.
  struct Tramo {
    std::uint64_t cableInicio, cableFin, usuarioInicio, usuarioFin;
  };

  asio::io_context& contexto;
  EntregadorRed entregador;
  // Set on the owner's queue by cancelar(); checked there before each callback.
  std::shared_ptr<std::atomic<bool>> cancelada = std::make_shared<std::atomic<bool>>(false);
  std::atomic<EstadoConexionRed> estadoPublico{EstadoConexionRed::preparando};
  std::atomic<bool> saludoTlsEnCurso{false};
  OpcionesConexionRed opciones;
  asio::ip::tcp::resolver resolutor;
  asio::ip::tcp::socket socket;
  asio::steady_timer temporizador;
  EstadoConexionRed estado = EstadoConexionRed::cancelada;
  bool iniciada = false;
  bool terminada = false;  // failed or cancelled: no callback runs any more
  AlCambiarEstado alCambiar;

  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  BIO* entradaTls = nullptr;  // owned by ssl
  BIO* salidaTls = nullptr;   // owned by ssl
  bool saludoHecho = false;

  std::deque<Escritura> escrituras;
  bool escribiendo = false;
  // Every byte queued for the wire (a TLS handshake too) and every byte of the owner's, from the start; the
  // wire writes not yet known acknowledged whole; what of the owner's is known acknowledged.
  std::uint64_t cableEncolado = 0;
  std::uint64_t usuarioEncolado = 0;
  std::deque<Tramo> sinAcusar;
  std::uint64_t confirmadosUsuario = 0;
  std::uint64_t usuarioTomado = 0;  // of the owner's bytes, those whose wire writes completed
  bool finalPedido = false;

  AlRecibir alRecibir;
  std::size_t maximoRecibir = 0;
  bool leyendoSocket = false;
  bool finDelPar = false;
  bool finEnEspera = false;  // end of stream read while a send was still out
  Bytes buferLectura = Bytes(65536);

  Impl(asio::io_context& c, EntregadorRed e, OpcionesConexionRed o)
      : contexto(c), entregador(std::move(e)), opciones(std::move(o)), resolutor(c), socket(c), temporizador(c) {}

  void avisar(std::move_only_function<void()> f) {
    if (!entregador) return;
    entregador([cancelada = cancelada, f = std::move(f)]() mutable {
      if (!cancelada->load()) f();
    });
  }

  ~Impl() {
    if (ssl) SSL_free(ssl);
    if (ctx) SSL_CTX_free(ctx);
  }

  void cambiar(EstadoConexionRed nuevo, const std::optional<ErrorRed>& error = std::nullopt) {
    estado = nuevo;
    estadoPublico = nuevo;
    // Work queued before the owner cancelled still runs here; the owner has already
    // published "cancelled" and must keep seeing it. The flag is set before that
    // store, so whichever side writes last leaves "cancelled" behind.
    if (cancelada->load()) estadoPublico = EstadoConexionRed::cancelada;
    if (alCambiar) avisar([cb = alCambiar, nuevo, error] { cb(nuevo, error); });
  }

  void cerrarSocket() {
    asio::error_code ec;
    resolutor.cancel();
    temporizador.cancel();
    socket.close(ec);
  }

  // Maps what the system says the peer acknowledged onto the owner's bytes; the last figure stays once the
  // socket is closed. Within one TLS write the share is taken as even, a record's overhead being small.
  std::uint64_t actualizarConfirmados() {
    if (!socket.is_open()) return confirmadosUsuario;
    const auto acusados = bytesAcusados(socket.native_handle());
    if (!acusados) {
      // A system that does not tell: what it took stands for what arrived, as well as can be known.
      confirmadosUsuario = std::max(confirmadosUsuario, usuarioTomado);
      return confirmadosUsuario;
    }
    while (!sinAcusar.empty() && sinAcusar.front().cableFin <= *acusados) {
      confirmadosUsuario = std::max(confirmadosUsuario, sinAcusar.front().usuarioFin);
      sinAcusar.pop_front();
    }
    if (!sinAcusar.empty() && *acusados > sinAcusar.front().cableInicio) {
      const auto& t = sinAcusar.front();
      const auto parte = (*acusados - t.cableInicio) * (t.usuarioFin - t.usuarioInicio) / (t.cableFin - t.cableInicio);
      confirmadosUsuario = std::max(confirmadosUsuario, t.usuarioInicio + parte);
    }
    return confirmadosUsuario;
  }

  void fallar(ErrorRed error) {
    if (terminada) return;
    terminada = true;
    actualizarConfirmados();
    cerrarSocket();
    // Outstanding operations learn of it too, as the state handler may be absent.
    auto recibir = std::exchange(alRecibir, nullptr);
    auto pendientes = std::exchange(crudas, {});
    for (auto& e : escrituras) pendientes.push_back(std::move(e));
    escrituras.clear();
    cambiar(EstadoConexionRed::fallida, error);
    if (recibir) avisar([recibir, error] { recibir({}, false, error); });
    for (auto& e : pendientes) {
      if (e.alEnviar) avisar([cb = std::move(e.alEnviar), error] { cb(error); });
    }
  }

  void iniciar() {
    if (iniciada) return;
    iniciada = true;
    cambiar(EstadoConexionRed::preparando);
    temporizador.expires_after(opciones.limiteConexion);
    temporizador.async_wait([self = shared_from_this()](const asio::error_code& ec) {
      if (ec || self->terminada || self->estado != EstadoConexionRed::preparando) return;
      if (self->saludoTlsEnCurso) {
        self->fallar({TipoErrorRed::tls, "el saludo TLS no terminó a tiempo", CausaTls::tiempoAgotado});
      } else {
        self->fallar({TipoErrorRed::otro, "tiempo de conexión agotado"});
      }
    });
    resolutor.async_resolve(
        opciones.host, std::to_string(opciones.puerto),
        [self = shared_from_this()](const asio::error_code& ec, asio::ip::tcp::resolver::results_type r) {
          if (self->terminada) return;
          if (ec) {
            self->fallar({TipoErrorRed::resolucion, ec.message()});
            return;
          }
          asio::async_connect(self->socket, r, [self](const asio::error_code& ec2, const asio::ip::tcp::endpoint&) {
            if (self->terminada) return;
            if (ec2) {
              // A reset here is a server that took the connection and dropped it before we got to it.
              self->fallar(ec2 == asio::error::connection_reset ? self->errorSocket(ec2)
                                                                : ErrorRed{TipoErrorRed::otro, ec2.message()});
              return;
            }
            self->conectado();
          });
        });
  }

  void conectado() {
    asio::error_code ec;
    socket.set_option(asio::ip::tcp::no_delay(true), ec);
    socket.set_option(asio::socket_base::keep_alive(true), ec);
    const int inactividad = static_cast<int>(opciones.inactividadKeepAlive.count());
    ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPIDLE, &inactividad, sizeof inactividad);
    if (opciones.limiteNoEnviados > 0) {
      // Not SO_SNDBUF: fixing it turns off the system's tuning of the send buffer, and with it every byte
      // beyond the fixed size that a long path needs in flight.
      const auto bytes = static_cast<int>(std::min<std::size_t>(opciones.limiteNoEnviados, 1u << 30));
      if (::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &bytes, sizeof bytes) != 0) {
        // A system without it still gets its stalled peer seen within a moment, at the price of a long
        // path carrying less: the whole send buffer is bounded instead.
        avisarSinLimiteNoEnviados(errno);
        socket.set_option(asio::socket_base::send_buffer_size(bytes), ec);
      }
    }
    if (!opciones.tls) {
      listo();
      return;
    }
    if (auto error = prepararTls()) {
      fallar(*error);
      return;
    }
    saludoTlsEnCurso = true;
    avanzarSaludo();
  }

  std::optional<ErrorRed> prepararTls() {
    ERR_clear_error();
    ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) return ErrorRed{TipoErrorRed::tls, erroresOpenSSL()};
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION);
    // Reads SSL_CERT_FILE / SSL_CERT_DIR when set, else the system store.
    if (SSL_CTX_set_default_verify_paths(ctx) != 1) return ErrorRed{TipoErrorRed::tls, erroresOpenSSL()};
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    ssl = SSL_new(ctx);
    if (!ssl) return ErrorRed{TipoErrorRed::tls, erroresOpenSSL()};
    entradaTls = BIO_new(BIO_s_mem());
    salidaTls = BIO_new(BIO_s_mem());
    BIO_set_mem_eof_return(entradaTls, -1);
    SSL_set_bio(ssl, entradaTls, salidaTls);
    asio::error_code ec;
    const auto ip = asio::ip::make_address(opciones.host, ec);
    if (!ec) {
      // An address is checked against the certificate's IP entries; SNI carries names only.
      if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), ip.to_string().c_str()) != 1) {
        return ErrorRed{TipoErrorRed::tls, erroresOpenSSL()};
      }
    } else {
      SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      if (SSL_set1_host(ssl, opciones.host.c_str()) != 1 ||
          SSL_set_tlsext_host_name(ssl, opciones.host.c_str()) != 1) {
        return ErrorRed{TipoErrorRed::tls, erroresOpenSSL()};
      }
    }
    SSL_set_connect_state(ssl);
    return std::nullopt;
  }

  void avanzarSaludo() {
    ERR_clear_error();
    const int r = SSL_do_handshake(ssl);
    vaciarSalidaTls();
    if (r == 1) {
      saludoHecho = true;
      saludoTlsEnCurso = false;
      listo();
      return;
    }
    const int e = SSL_get_error(ssl, r);
    if (e == SSL_ERROR_WANT_READ) {
      if (finDelPar) {
        fallar({TipoErrorRed::tls, "el servidor cerró la conexión durante el saludo TLS", CausaTls::cerradaEnSaludo});
        return;
      }
      leerSocket();
      return;
    }
    fallar(errorSaludo(ssl));
  }

  void listo() {
    temporizador.cancel();
    cambiar(EstadoConexionRed::lista);
    escribir();
    if (alRecibir) intentarEntregar();
  }

  // Moves every TLS record OpenSSL produced onto the socket's write queue.
  void vaciarSalidaTls(AlEnviar alEnviar = nullptr, bool cerrarEnvio = false, std::size_t delUsuario = 0) {
    Bytes salida;
    const std::size_t pendiente = BIO_ctrl_pending(salidaTls);
    if (pendiente > 0) {
      salida.resize(pendiente);
      const int leidos = BIO_read(salidaTls, salida.data(), static_cast<int>(pendiente));
      salida.resize(leidos > 0 ? static_cast<std::size_t>(leidos) : 0);
    }
    if (salida.empty() && !alEnviar && !cerrarEnvio) return;
    encolarCrudo({std::move(salida), std::move(alEnviar), cerrarEnvio, delUsuario});
  }

  // Writes already in wire form (plain bytes, or TLS records) wait here in
  // order; for TLS the user's send is queued after encryption, so completions
  // keep the order of the sends.
  std::deque<Escritura> crudas;

  void encolarCrudo(Escritura e) {
    if (e.delUsuario > 0) {
      sinAcusar.push_back(
          {cableEncolado, cableEncolado + e.datos.size(), usuarioEncolado, usuarioEncolado + e.delUsuario});
    }
    cableEncolado += e.datos.size();
    usuarioEncolado += e.delUsuario;
    crudas.push_back(std::move(e));
    escribirCrudo();
  }

  void escribirCrudo() {
    if (escribiendo || crudas.empty() || terminada) return;
    if (estado != EstadoConexionRed::lista && !(opciones.tls && !saludoHecho && socket.is_open())) return;
    escribiendo = true;
    auto& e = crudas.front();
    asio::async_write(socket, asio::buffer(e.datos), [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
      self->escribiendo = false;
      if (self->terminada) return;
      if (ec) {
        // A peer that closed in order answers data sent after its close with a reset,
        // which a send then reports as a broken pipe: the receiver hears the orderly
        // end first, and the sends still waiting learn they will not go out.
        self->finEnEspera = false;
        if (ec == asio::error::broken_pipe) {
          self->finDelPar = true;
          self->alLeerSocket(0);
        }
        if (!self->terminada) self->fallar(self->errorSocket(ec));
        return;
      }
      Escritura hecha = std::move(self->crudas.front());
      self->crudas.pop_front();
      self->usuarioTomado += hecha.delUsuario;
      if (hecha.cerrarEnvio) {
        asio::error_code ignorado;
        self->socket.shutdown(asio::socket_base::shutdown_send, ignorado);
      }
      if (hecha.alEnviar) self->avisar([cb = std::move(hecha.alEnviar)] { cb(std::nullopt); });
      if (self->terminada) return;
      if (std::exchange(self->finEnEspera, false)) {
        self->finDelPar = true;
        self->alLeerSocket(0);
        if (self->terminada) return;
      }
      self->escribirCrudo();
    });
  }

  void escribir() {
    if (estado != EstadoConexionRed::lista || terminada) return;
    while (!escrituras.empty()) {
      Escritura e = std::move(escrituras.front());
      escrituras.pop_front();
      if (!opciones.tls) {
        e.delUsuario = e.datos.size();
        encolarCrudo(std::move(e));
        continue;
      }
      ERR_clear_error();
      if (!e.datos.empty()) {
        std::size_t escritos = 0;
        // Memory BIOs never push back, so one call takes the whole buffer.
        if (SSL_write_ex(ssl, e.datos.data(), e.datos.size(), &escritos) != 1 || escritos != e.datos.size()) {
          fallar({TipoErrorRed::tls, erroresOpenSSL()});
          return;
        }
      }
      if (e.cerrarEnvio) SSL_shutdown(ssl);  // queues close_notify; the peer's reply is not awaited
      vaciarSalidaTls(std::move(e.alEnviar), e.cerrarEnvio, e.datos.size());
    }
  }

  void enviar(Bytes datos, AlEnviar alEnviar, bool final) {
    if (terminada || finalPedido) {
      if (alEnviar) avisar([alEnviar] { alEnviar(ErrorRed{TipoErrorRed::otro, "la conexión ya no envía"}); });
      return;
    }
    finalPedido = final;
    escrituras.push_back({std::move(datos), std::move(alEnviar), final});
    escribir();
  }

  void recibir(std::size_t maximo, AlRecibir cb) {
    if (terminada) return;
    alRecibir = std::move(cb);
    maximoRecibir = std::max<std::size_t>(1, std::min<std::size_t>(maximo, buferLectura.size()));
    if (estado == EstadoConexionRed::lista) intentarEntregar();
  }

  void entregar(Bytes datos, bool completo) {
    auto cb = std::exchange(alRecibir, nullptr);
    if (cb) avisar([cb, datos = std::move(datos), completo]() mutable { cb(std::move(datos), completo, std::nullopt); });
  }

  void intentarEntregar() {
    if (!alRecibir || terminada) return;
    if (!opciones.tls) {
      if (finDelPar) {
        entregar({}, true);
        return;
      }
      leerSocket();
      return;
    }
    ERR_clear_error();
    Bytes datos(maximoRecibir);
    std::size_t leidos = 0;
    const int r = SSL_read_ex(ssl, datos.data(), datos.size(), &leidos);
    vaciarSalidaTls();
    if (r == 1) {
      datos.resize(leidos);
      entregar(std::move(datos), false);
      return;
    }
    const int e = SSL_get_error(ssl, r);
    if (e == SSL_ERROR_ZERO_RETURN) {
      entregar({}, true);
    } else if (e == SSL_ERROR_WANT_READ) {
      if (finDelPar) {
        // A TCP close without close_notify still ends the server's stream.
        entregar({}, true);
      } else {
        leerSocket();
      }
    } else {
      fallar({TipoErrorRed::tls, erroresOpenSSL()});
    }
  }

  // A socket's failure as the owner hears it. A peer that drops us mid-handshake ended it as one that closes
  // does, whether its reset met our read of its answer or our write of the hello (a server that resets on
  // accept is met by the write, and is no closed port).
  ErrorRed errorSocket(const asio::error_code& ec) const {
    if (opciones.tls && !saludoHecho) {
      const bool cortada = ec == asio::error::connection_reset || ec == asio::error::broken_pipe;
      return {TipoErrorRed::tls, ec.message(), cortada ? CausaTls::cerradaEnSaludo : CausaTls::otra};
    }
    ErrorRed error{TipoErrorRed::otro, ec.message()};
    if (ec == asio::error::connection_reset) error.causaRed = CausaRed::reiniciada;
    if (ec == asio::error::timed_out) error.causaRed = CausaRed::tiempoAgotado;
    return error;
  }

  void leerSocket() {
    if (leyendoSocket || terminada) return;
    leyendoSocket = true;
    const std::size_t cuanto = opciones.tls ? buferLectura.size() : maximoRecibir;
    socket.async_read_some(asio::buffer(buferLectura.data(), cuanto),
                           [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                             self->leyendoSocket = false;
                             if (self->terminada) return;
                             if (ec == asio::error::eof && self->escribiendo) {
                               // The kernel reports a reset once: when the send under way took
                               // it, this read sees a plain end. That send's outcome decides
                               // whether the peer closed or dropped us.
                               self->finEnEspera = true;
                               return;
                             }
                             if (ec == asio::error::eof) {
                               self->finDelPar = true;
                             } else if (ec) {
                               self->fallar(self->errorSocket(ec));
                               return;
                             }
                             self->alLeerSocket(n);
                           });
  }

  void alLeerSocket(std::size_t n) {
    if (!opciones.tls) {
      if (n > 0) {
        entregar(Bytes(buferLectura.begin(), buferLectura.begin() + static_cast<std::ptrdiff_t>(n)), false);
      } else {
        intentarEntregar();
      }
      return;
    }
    if (n > 0) BIO_write(entradaTls, buferLectura.data(), static_cast<int>(n));
    if (!saludoHecho) {
      avanzarSaludo();
    } else {
      intentarEntregar();
    }
  }

  void cancelar(bool reiniciar, AlConfirmar alCerrar) {
    // Told even after a cancel: it is the owner's last word from this connection.
    if (alCerrar && entregador) {
      entregador([alCerrar = std::move(alCerrar), confirmados = actualizarConfirmados()] { alCerrar(confirmados); });
    }
    if (terminada) return;
    terminada = true;
    if (reiniciar) {
      asio::error_code ec;
      socket.set_option(asio::socket_base::linger(true, 0), ec);
    }
    cerrarSocket();
    alRecibir = nullptr;
    escrituras.clear();
    crudas.clear();
    estado = EstadoConexionRed::cancelada;
    alCambiar = nullptr;
  }
};

std::shared_ptr<ConexionRed> ConexionRed::crear(EntregadorRed entregador, OpcionesConexionRed opciones) {
  return std::shared_ptr<ConexionRed>(
      new ConexionRed(std::make_shared<Impl>(HiloRed::contexto(), std::move(entregador), std::move(opciones))));
}

ConexionRed::ConexionRed(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

ConexionRed::~ConexionRed() {
  cancelar();
  // The last hold on the TLS objects is let go on the network thread: freeing
  // them elsewhere would leave OpenSSL state on a thread that never stops it.
  auto& contexto = impl_->contexto;
  asio::post(contexto, [impl = std::move(impl_)] {});
}

void ConexionRed::enviarTrabajo(std::move_only_function<void(Impl&)> trabajo) {
  asio::post(impl_->contexto, [impl = impl_, trabajo = std::move(trabajo)]() mutable { trabajo(*impl); });
}

void ConexionRed::alCambiarEstado(AlCambiarEstado manejador) {
  enviarTrabajo([m = std::move(manejador)](Impl& i) mutable { i.alCambiar = std::move(m); });
}
void ConexionRed::iniciar() {
  enviarTrabajo([](Impl& i) { i.iniciar(); });
}
void ConexionRed::recibir(std::size_t maximo, AlRecibir alRecibir) {
  enviarTrabajo([maximo, cb = std::move(alRecibir)](Impl& i) mutable { i.recibir(maximo, std::move(cb)); });
}
void ConexionRed::enviar(Bytes datos, AlEnviar alEnviar) {
  enviarTrabajo([d = std::move(datos), cb = std::move(alEnviar)](Impl& i) mutable {
    i.enviar(std::move(d), std::move(cb), false);
  });
}
void ConexionRed::enviarFinal(Bytes datos, AlEnviar alEnviar) {
  enviarTrabajo([d = std::move(datos), cb = std::move(alEnviar)](Impl& i) mutable {
    i.enviar(std::move(d), std::move(cb), true);
  });
}
void ConexionRed::confirmados(AlConfirmar alSaber) {
  enviarTrabajo([cb = std::move(alSaber)](Impl& i) mutable {
    i.avisar([cb = std::move(cb), confirmados = i.actualizarConfirmados()] { cb(confirmados); });
  });
}
void ConexionRed::cancelar(AlConfirmar alCerrar) {
  // A second end still tells its alCerrar.
  if (impl_->cancelada->exchange(true) && !alCerrar) return;
  impl_->estadoPublico = EstadoConexionRed::cancelada;
  enviarTrabajo([cb = std::move(alCerrar)](Impl& i) mutable { i.cancelar(false, std::move(cb)); });
}
void ConexionRed::abortar(AlConfirmar alCerrar) {
  if (impl_->cancelada->exchange(true) && !alCerrar) return;
  impl_->estadoPublico = EstadoConexionRed::cancelada;
  enviarTrabajo([cb = std::move(alCerrar)](Impl& i) mutable { i.cancelar(true, std::move(cb)); });
}
EstadoConexionRed ConexionRed::estado() const { return impl_->estadoPublico.load(); }
bool ConexionRed::enSaludoTls() const { return impl_->saludoTlsEnCurso.load(); }

}  // namespace travia::plataforma

/*
 * Plays an RTMP server whose behaviour a test scripts message by message. Bytes from a client go
 * from leer to procesar, which completes the handshake, and then through the chunk reader to the
 * guion, which answers with the Sesion methods. Sockets and session state belong to the server's
 * thread; tests reach them by posting work with enSesion or detener. What was received, and how
 * each connection ended, is kept under a mutex, so tests can read it from their own thread and
 * wait for it with esperar.
 */
#include "testing/rtmp/ServidorRTMPFalso.h"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
#include <future>
#include <random>

#include "streaming/rtmp/LectorChunksRTMP.h"
#include "streaming/rtmp/TroceadorChunksRTMP.h"

namespace travia::pruebas {

// The state behind a Sesion. Copies of a Sesion share it, so the one in the list, the one held by
// a pending read and the one a guion receives all act on the same connection.
struct ServidorRTMPFalso::Sesion::Estado {
  asio::ip::tcp::socket socket;
  Bytes lectura = Bytes(65536);
  Bytes handshake;
  bool saludoHecho = false;  // C0 C1 answered
  bool c2Visto = false;
  bool leyendo = true;
  // Tells volverALeer whether a read is still waiting, so that two never run on the same buffer.
  bool lecturaPendiente = false;
  ServidorRTMPFalso::Impl* impl = nullptr;
  bool cerrando = false;  // our end sent; what the client still sends is drained unread
  LectorChunksRTMP lector;
  TroceadorChunksRTMP troceador;
  asio::steady_timer goteo;
  std::shared_ptr<std::function<void(std::size_t)>> cadenaGoteo;  // the trickle's next step, owned here
  // goteo takes its executor from the socket member, which is declared first and so already built.
  explicit Estado(asio::ip::tcp::socket s) : socket(std::move(s)), goteo(socket.get_executor()) {}
};

struct ServidorRTMPFalso::Impl {
  asio::io_context ctx;
  asio::executor_work_guard<asio::io_context::executor_type> guardia = asio::make_work_guard(ctx);
  asio::ip::tcp::acceptor aceptador{ctx, {asio::ip::make_address("127.0.0.1"), 0}};
  Guion guion;
  Saludo saludo;
  Bytes s0s1;
  std::thread hilo;

  // Guards crudos, mensajes and fines, which grow together: the same index means the same
  // connection in all three.
  mutable std::mutex mutex;
  mutable std::condition_variable cambio;
  std::vector<Bytes> crudos;
  std::vector<std::vector<MensajeRTMP>> mensajes;
  std::vector<Fin> fines;
  std::vector<Sesion> sesiones;  // server thread only
  bool detenido = false;

  // Changes the records under the lock and notifies after releasing it, so a woken waiter need not
  // block on the mutex. f must not call anything that takes the mutex again.
  void anotar(const std::function<void()>& f) {
    {
      std::lock_guard l(mutex);
      f();
    }
    cambio.notify_all();
  }

  void aceptar() {
    aceptador.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket s) {
      if (ec) return;
      s.set_option(asio::ip::tcp::no_delay(true));
      Sesion sesion;
      sesion.e_ = std::make_shared<Sesion::Estado>(std::move(s));
      sesion.e_->impl = this;
      anotar([&] {
        sesion.indice_ = static_cast<int>(crudos.size());
        crudos.emplace_back();
        mensajes.emplace_back();
        fines.push_back(Fin::abierta);
      });
      // The session is stored before its first read, at the position equal to indice_, which is
      // how enSesion finds it.
      sesiones.push_back(sesion);
      leer(sesion);
      aceptar();
    });
  }

  // Keeps one read going and renews it after each delivery. The chain stops when reading is
  // switched off or the socket is closed; volverALeer can start it again.
  void leer(Sesion sesion) {
    auto estado = sesion.e_;
    if (!estado->leyendo || !estado->socket.is_open()) return;
    estado->lecturaPendiente = true;
    estado->socket.async_read_some(asio::buffer(estado->lectura), [this, sesion](const asio::error_code& ec, std::size_t n) mutable {
      auto e = sesion.e_;
      e->lecturaPendiente = false;
      if (ec) {
        // operation_aborted comes from closing the socket on this side, so it is not recorded as
        // the client's doing. A reset gives reiniciada, and any other error, including an orderly
        // end, gives cerrada.
        if (ec != asio::error::operation_aborted) {
          anotar([&] {
            fines[static_cast<std::size_t>(sesion.indice_)] =
                ec == asio::error::connection_reset ? Fin::reiniciada : Fin::cerrada;
          });
        }
        asio::error_code ignorado;
        // After cerrar the socket stays open until the client ends too; this is where it is
        // finally closed.
        if (e->cerrando) e->socket.close(ignorado);
        return;
      }
      if (e->cerrando) {
        leer(sesion);
        return;
      }
      Bytes datos(e->lectura.begin(), e->lectura.begin() + static_cast<std::ptrdiff_t>(n));
      // Raw bytes are recorded before they are interpreted, so crudo includes the handshake and
      // anything the chunk reader rejects.
      anotar([&] { crudos[static_cast<std::size_t>(sesion.indice_)].insert(crudos[static_cast<std::size_t>(sesion.indice_)].end(), datos.begin(), datos.end()); });
      procesar(sesion, datos);
      leer(sesion);
    });
  }

  // Gathers the handshake however TCP splits it: C0 and C1 take 1 + 1536 = 1537 bytes, and C2
  // another 1536. If 1600 bytes arrive first, the answer goes out at once and the 63 extra count
  // towards C2, which is complete at 3073.
  void procesar(Sesion& sesion, const Bytes& datos) {
    auto e = sesion.e_;
    std::span<const std::uint8_t> resto(datos);
    if (!e->c2Visto) {
      e->handshake.insert(e->handshake.end(), datos.begin(), datos.end());
      resto = {};
      if (!e->saludoHecho && e->handshake.size() >= 1537) {
        e->saludoHecho = true;
        responderSaludo(sesion);
      }
      if (e->saludoHecho && e->handshake.size() >= 1537 + 1536) {
        e->c2Visto = true;
        // A client may send its first chunks together with C2; what lies beyond byte 3073 goes to
        // the chunk reader instead of being lost.
        const Bytes sobra(e->handshake.begin() + 1537 + 1536, e->handshake.end());
        e->handshake.clear();
        procesarChunks(sesion, sobra);
      }
      return;
    }
    procesarChunks(sesion, resto);
  }

  void procesarChunks(Sesion& sesion, std::span<const std::uint8_t> datos) {
    if (datos.empty()) return;
    auto r = sesion.e_->lector.agregar(datos);
    if (!r) return;
    for (auto& m : *r) {
      // A guion may call cerrar in the middle of a batch; the messages left from the same read are
      // then neither recorded nor answered.
      if (sesion.e_->cerrando) return;
      // Recorded before the guion runs, so a message a test sees here may not have been answered
      // yet.
      anotar([&] { mensajes[static_cast<std::size_t>(sesion.indice_)].push_back(m); });
      if (guion) guion(sesion, m);
    }
  }

  void responderSaludo(Sesion& sesion) {
    // The handshake still advances on the client's side: saludoHecho is already set, so its C2
    // would be accepted even though nothing was sent.
    if (saludo == Saludo::ninguno) return;
    auto e = sesion.e_;
    Bytes s0s1Real = s0s1;
    if (s0s1Real.empty()) {
      // The default S0 and S1: version 3, eight zero bytes for the time and zero fields, then
      // filler from a fixed seed so that every run sends the same bytes.
      s0s1Real.push_back(0x03);
      s0s1Real.resize(1537, 0);
      std::mt19937 g(7);
      for (std::size_t k = 9; k < 1537; ++k) s0s1Real[k] = static_cast<std::uint8_t>(g());
    }
    // S2 is the client's C1 sent back: bytes 1 to 1536 of the handshake, leaving out the version
    // byte C0.
    const Bytes s2(e->handshake.begin() + 1, e->handshake.begin() + 1537);
    if (saludo == Saludo::unoAUno) {
      // One write per byte; with no_delay set at accept, the client can receive the greeting in
      // very small pieces.
      for (std::uint8_t b : s0s1Real) sesion.enviarCrudo(Bytes{b});
    } else if (saludo == Saludo::goteo) {
      // S2 joins the trickle, so this branch returns before the common send below. With the
      // default greeting, 3073 bytes at 20 ms each take about 61 seconds.
      s0s1Real.insert(s0s1Real.end(), s2.begin(), s2.end());
      sesion.gotear(std::move(s0s1Real), std::chrono::milliseconds(20));
      return;
    } else {
      sesion.enviarCrudo(s0s1Real);
    }
    sesion.enviarCrudo(s2);
  }
};

// Blocks the server's thread until all bytes are handed to the system or the write fails; no other
// handler runs meanwhile. Returns false for a closed socket or a failed write.
bool ServidorRTMPFalso::Sesion::enviarCrudo(const Bytes& b) {
  asio::error_code ec;
  if (!e_->socket.is_open()) return false;
  asio::write(e_->socket, asio::buffer(b), ec);
  return !ec;
}

void ServidorRTMPFalso::Sesion::gotear(Bytes b, std::chrono::milliseconds intervalo) {
  auto paso = std::make_shared<std::function<void(std::size_t)>>();
  // The session owns the chain and the chain holds the session weakly: closing the server ends the trickle.
  *paso = [debilE = std::weak_ptr(e_), debilPaso = std::weak_ptr(paso), resto = std::move(b),
           intervalo](std::size_t k) {
    auto e = debilE.lock();
    if (!e || k >= resto.size() || !e->socket.is_open()) return;
    asio::error_code ec;
    asio::write(e->socket, asio::buffer(resto.data() + k, 1), ec);
    if (ec) return;
    e->goteo.expires_after(intervalo);
    e->goteo.async_wait([debilPaso, k](const asio::error_code& error) {
      if (auto f = debilPaso.lock(); f && !error) (*f)(k + 1);
    });
  };
  // Must be stored before the first step runs: the timer's handler holds the step weakly, and
  // without this owner it would vanish when gotear returns. A later trickle on the session
  // replaces this one.
  e_->cadenaGoteo = paso;
  (*paso)(0);
}

void ServidorRTMPFalso::Sesion::enviarMensaje(const MensajeRTMP& m, std::uint8_t canal) {
  enviarCrudo(e_->troceador.trocear(m, canal));
  // A new chunk size applies from the message after the one announcing it, so it is adopted once
  // that has been sent. The value is big-endian with the top bit masked off: 00 00 10 00 gives
  // 4096.
  if (m.tipo == MensajeRTMP::tipoTamanoChunk && m.datos.size() >= 4) {
    e_->troceador.tamanoChunk =
        static_cast<int>((std::uint32_t{m.datos[0]} << 24 | std::uint32_t{m.datos[1]} << 16 |
                          std::uint32_t{m.datos[2]} << 8 | m.datos[3]) & 0x7FFFFFFF);
  }
}

void ServidorRTMPFalso::Sesion::enviarComando(const std::vector<ValorAMF0>& valores, std::uint32_t flujo,
                                             std::uint8_t canal) {
  enviarMensaje(MensajeRTMP{MensajeRTMP::tipoComandoAMF0, flujo, 0, CodificadorAMF0::codificar(valores)}, canal);
}

void ServidorRTMPFalso::Sesion::responderResultado(double transaccion, std::vector<ValorAMF0> resto) {
  std::vector<ValorAMF0> v = {ValorAMF0::deCadena("_result"), ValorAMF0::deNumero(transaccion)};
  v.insert(v.end(), resto.begin(), resto.end());
  enviarComando(v);
}

// Sent with transaction 0, since it answers no numbered call, on stream 1, the number
// responderComoServidor gives out for createStream.
void ServidorRTMPFalso::Sesion::responderEstado(const std::string& code, const std::string& level,
                                               const std::string& description) {
  enviarComando({ValorAMF0::deCadena("onStatus"), ValorAMF0::deNumero(0), ValorAMF0::nulo(),
                 ValorAMF0::deObjeto({{"level", ValorAMF0::deCadena(level)},
                                      {"code", ValorAMF0::deCadena(code)},
                                      {"description", ValorAMF0::deCadena(description)}})},
                1, 5);
}

// Closing the socket at once would answer the client's media still in flight
// with a reset, and the client could not tell this close from a crash; a server
// that ends in order sends its end and then drains until the client closes.
void ServidorRTMPFalso::Sesion::cerrar() {
  asio::error_code ec;
  // From here leer discards what arrives and procesarChunks stops handing messages to the guion.
  e_->cerrando = true;
  e_->socket.shutdown(asio::socket_base::shutdown_send, ec);
}

void ServidorRTMPFalso::Sesion::cortar() {
  asio::error_code ec;
  // With a linger time of zero, close drops unsent data and sends a reset, so the client sees a
  // broken connection, not an orderly end.
  e_->socket.set_option(asio::socket_base::linger(true, 0), ec);
  e_->socket.close(ec);
}

// Takes effect after the read in progress: one already waiting still delivers its bytes once, and
// then no other is started.
void ServidorRTMPFalso::Sesion::dejarDeLeer() { e_->leyendo = false; }

void ServidorRTMPFalso::Sesion::volverALeer() {
  if (e_->leyendo) return;
  e_->leyendo = true;
  // If the earlier read is still waiting, its own handler will carry on the chain; a second leer
  // here would start a parallel one.
  if (!e_->lecturaPendiente) e_->impl->leer(*this);
}

// Call it before the client connects; connections already accepted keep their size.
void ServidorRTMPFalso::limitarRecepcion(int bytes) {
  auto hecho = std::make_shared<std::promise<void>>();
  auto f = hecho->get_future();
  // Accepted sockets take the listener's buffer size, and the window it allows is fixed at the handshake.
  asio::post(impl_->ctx, [impl = impl_.get(), bytes, hecho] {
    asio::error_code ec;
    impl->aceptador.set_option(asio::socket_base::receive_buffer_size(bytes), ec);
    hecho->set_value();
  });
  f.wait_for(std::chrono::seconds(30));
}

// Answers connect, createStream and publish as a server that accepts them; other commands and
// message types get no reply. The reply repeats the transaction number the client sent, or 0 when
// the second value is not a number.
void ServidorRTMPFalso::Sesion::responderComoServidor(const MensajeRTMP& m) {
  if (m.tipo != MensajeRTMP::tipoComandoAMF0) return;
  const auto v = LectorAMF0::decodificarTodo(m.datos);
  if (v.size() < 2 || !v[0].cadena()) return;
  const std::string nombre = *v[0].cadena();
  const double id = v[1].numero().value_or(0);
  if (nombre == "connect") {
    responderResultado(id, {ValorAMF0::deObjeto({{"fmsVer", ValorAMF0::deCadena("FMS/3,0,1,123")}}),
                            ValorAMF0::deObjeto({{"level", ValorAMF0::deCadena("status")},
                                                 {"code", ValorAMF0::deCadena("NetConnection.Connect.Success")}})});
  } else if (nombre == "createStream") {
    responderResultado(id, {ValorAMF0::nulo(), ValorAMF0::deNumero(1)});
  } else if (nombre == "publish") {
    responderEstado("NetStream.Publish.Start");
  }
}

ServidorRTMPFalso::Guion ServidorRTMPFalso::guionNormal() {
  return [](Sesion& s, const MensajeRTMP& m) { s.responderComoServidor(m); };
}

// The script and greeting are set before the thread starts, so its handlers read them without a
// lock.
ServidorRTMPFalso::ServidorRTMPFalso(Guion guion, Saludo saludo, Bytes s0s1) : impl_(std::make_unique<Impl>()) {
  impl_->guion = std::move(guion);
  impl_->saludo = saludo;
  impl_->s0s1 = std::move(s0s1);
  puerto_ = impl_->aceptador.local_endpoint().port();
  impl_->aceptar();
  impl_->hilo = std::thread([this] { impl_->ctx.run(); });
}

ServidorRTMPFalso::~ServidorRTMPFalso() {
  detener();
  // detener may give up waiting, so the context is stopped and the thread joined regardless: no
  // handler can then touch impl_ while it is destroyed.
  impl_->ctx.stop();
  if (impl_->hilo.joinable()) impl_->hilo.join();
}

// The posted work owns what it touches: on a loaded machine the wait below can give up before the
// server's thread gets to it.
void ServidorRTMPFalso::detener() {
  auto hecho = std::make_shared<std::promise<void>>();
  auto f = hecho->get_future();
  asio::post(impl_->ctx, [impl = impl_.get(), hecho] {
    asio::error_code ec;
    impl->aceptador.close(ec);
    for (auto& s : impl->sesiones) {
      s.e_->socket.shutdown(asio::socket_base::shutdown_both, ec);
      s.e_->socket.close(ec);
    }
    hecho->set_value();
  });
  f.wait_for(std::chrono::seconds(30));
}

// Runs fn on the server's thread, where the session may be used; an index with no session skips
// it. Returning does not prove that fn ran, since the wait ends after 30 seconds, so what fn
// captures should outlive the call. Called from a guion, it would wait for its own thread.
void ServidorRTMPFalso::enSesion(int conexion, std::function<void(Sesion&)> fn) {
  auto hecho = std::make_shared<std::promise<void>>();
  auto f = hecho->get_future();
  asio::post(impl_->ctx, [impl = impl_.get(), conexion, fn = std::move(fn), hecho] {
    if (conexion >= 0 && static_cast<std::size_t>(conexion) < impl->sesiones.size()) {
      fn(impl->sesiones[static_cast<std::size_t>(conexion)]);
    }
    hecho->set_value();
  });
  f.wait_for(std::chrono::seconds(30));
}

// Counts connections accepted so far, ended ones included; indices run from 0 to one less than
// this.
int ServidorRTMPFalso::conexiones() const {
  std::lock_guard l(impl_->mutex);
  return static_cast<int>(impl_->crudos.size());
}

ServidorRTMPFalso::Fin ServidorRTMPFalso::fin(int conexion) const {
  std::lock_guard l(impl_->mutex);
  // A connection that has not arrived yet reads as abierta, so a test can wait for its end before
  // it exists.
  if (conexion < 0 || static_cast<std::size_t>(conexion) >= impl_->fines.size()) return Fin::abierta;
  return impl_->fines[static_cast<std::size_t>(conexion)];
}

// Returns a copy taken under the lock, which stays valid while the server's thread goes on adding
// messages.
std::vector<MensajeRTMP> ServidorRTMPFalso::mensajes(int conexion) const {
  std::lock_guard l(impl_->mutex);
  if (conexion < 0 || static_cast<std::size_t>(conexion) >= impl_->mensajes.size()) return {};
  return impl_->mensajes[static_cast<std::size_t>(conexion)];
}

Bytes ServidorRTMPFalso::crudo(int conexion) const {
  std::lock_guard l(impl_->mutex);
  if (conexion < 0 || static_cast<std::size_t>(conexion) >= impl_->crudos.size()) return {};
  return impl_->crudos[static_cast<std::size_t>(conexion)];
}

std::vector<std::vector<ValorAMF0>> ServidorRTMPFalso::comandos(int conexion) const {
  std::vector<std::vector<ValorAMF0>> r;
  // mensajes takes the lock and returns a copy, so decoding happens here without holding up the
  // server.
  for (const auto& m : mensajes(conexion)) {
    if (m.tipo == MensajeRTMP::tipoComandoAMF0) r.push_back(LectorAMF0::decodificarTodo(m.datos));
  }
  return r;
}

bool ServidorRTMPFalso::esperar(const std::function<bool()>& condicion, std::chrono::milliseconds limite) const {
  const auto fin = std::chrono::steady_clock::now() + limite;
  std::unique_lock l(impl_->mutex);
  for (;;) {
    // The condition runs unlocked because it may call mensajes, fin or conexiones, which take this
    // same non-recursive mutex. A change notified before the lock is taken again is missed, but
    // the 10 ms wake-up below finds it.
    l.unlock();
    const bool listo = condicion();
    l.lock();
    if (listo) return true;
    // Also woken by time so conditions on other objects (the client's state) are seen.
    if (impl_->cambio.wait_until(l, std::min(fin, std::chrono::steady_clock::now() + std::chrono::milliseconds(10))) ==
            std::cv_status::timeout &&
        std::chrono::steady_clock::now() >= fin) {
      l.unlock();
      // One last check at the limit, so a condition that came true during the final wait still
      // counts.
      return condicion();
    }
  }
}

}  // namespace travia::pruebas

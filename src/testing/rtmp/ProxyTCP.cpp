/*
 * Relays bytes between local clients and one local server port, with a switch that holds back what
 * clients send. An accepted client gets its own connection to the server, and the two sockets are
 * joined by two Tramo objects, one for each direction. Sockets, pairs and pause flags are touched
 * on the thread that runs the io_context once it has started, so there are no locks. The public
 * methods post their work there through enHilo and wait for it.
 */
#include "testing/rtmp/ProxyTCP.h"

#include <asio/connect.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/write.hpp>
#include <future>
#include <thread>
#include <vector>

namespace travia::pruebas {

namespace {

using asio::ip::tcp;

}  // namespace

// Named, not anonymous: ProxyTCP::Impl holds these, and it may share a translation unit with other files.
namespace tramos_proxy_tcp {

// One direction of one connection: reads from `de`, writes all of it to `a`, then reads again.
struct Tramo : std::enable_shared_from_this<Tramo> {
  tcp::socket& de;
  tcp::socket& a;
  std::vector<std::uint8_t> bufer = std::vector<std::uint8_t>(65536);
  bool pausado = false;
  bool leyendo = false;

  Tramo(tcp::socket& origen, tcp::socket& destino) : de(origen), a(destino) {}

  void leer() {
    // A pause starts no new read, but it cancels none either: a read already waiting may still
    // deliver up to 65536 bytes, which are forwarded before the direction stops.
    if (pausado || leyendo) return;
    leyendo = true;
    de.async_read_some(asio::buffer(bufer), [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
      self->leyendo = false;
      if (ec) {
        asio::error_code ignorado;
        // The end of one side is passed on as a half-close, so the opposite direction can still
        // deliver what remains.
        self->a.shutdown(tcp::socket::shutdown_send, ignorado);
        return;
      }
      asio::async_write(self->a, asio::buffer(self->bufer.data(), n), [self](const asio::error_code& e, std::size_t) {
        if (!e) self->leer();
      });
    });
  }
};

}  // namespace tramos_proxy_tcp

struct ProxyTCP::Impl {
  asio::io_context ctx;
  asio::executor_work_guard<asio::io_context::executor_type> guardia = asio::make_work_guard(ctx);
  tcp::acceptor aceptador{ctx, {asio::ip::make_address("127.0.0.1"), 0}};
  std::uint16_t destino = 0;
  struct Par {
    std::unique_ptr<tcp::socket> cliente, servidor;
    std::shared_ptr<tramos_proxy_tcp::Tramo> subida, bajada;
  };
  // The sockets sit behind unique_ptr because each Tramo keeps references to them: moving a Par or
  // growing this vector leaves their addresses unchanged.
  std::vector<Par> pares;
  bool pausado = false;
  std::thread hilo;

  void aceptar() {
    aceptador.async_accept([this](const asio::error_code& ec, tcp::socket s) {
      if (ec) return;
      Par par;
      par.cliente = std::make_unique<tcp::socket>(std::move(s));
      par.servidor = std::make_unique<tcp::socket>(ctx);
      asio::error_code e;
      par.servidor->connect({asio::ip::make_address("127.0.0.1"), destino}, e);
      if (e) return;
      par.subida = std::make_shared<tramos_proxy_tcp::Tramo>(*par.cliente, *par.servidor);
      par.bajada = std::make_shared<tramos_proxy_tcp::Tramo>(*par.servidor, *par.cliente);
      // A client that connects during a pause starts out held. bajada is not paused, so the
      // server's answers still flow.
      par.subida->pausado = pausado;
      par.subida->leer();
      par.bajada->leer();
      pares.push_back(std::move(par));
      aceptar();
    });
  }

  // Runs f on the relay's thread and returns once it has finished. Call it from another thread
  // while the context runs; on the relay's own thread the wait would block the handler it waits
  // for.
  template <class F>
  void enHilo(F f) {
    std::promise<void> hecho;
    asio::post(ctx, [&] {
      f();
      hecho.set_value();
    });
    hecho.get_future().wait();
  }
};

ProxyTCP::ProxyTCP(std::uint16_t destino) : impl_(std::make_unique<Impl>()) {
  impl_->destino = destino;
  // Accepted sockets take the listener's buffer size: a paused relay then holds little of the client's data.
  impl_->aceptador.set_option(asio::socket_base::receive_buffer_size(32 * 1024));
  puerto_ = impl_->aceptador.local_endpoint().port();
  impl_->aceptar();
  impl_->hilo = std::thread([this] { impl_->ctx.run(); });
}

ProxyTCP::~ProxyTCP() {
  impl_->enHilo([this] {
    asio::error_code ec;
    impl_->aceptador.close(ec);
    for (auto& par : impl_->pares) {
      par.cliente->close(ec);
      par.servidor->close(ec);
    }
  });
  impl_->guardia.reset();
  impl_->ctx.stop();
  impl_->hilo.join();
}

void ProxyTCP::pausar() {
  impl_->enHilo([this] {
    impl_->pausado = true;
    for (auto& par : impl_->pares) par.subida->pausado = true;
  });
}

void ProxyTCP::reanudar() {
  impl_->enHilo([this] {
    impl_->pausado = false;
    for (auto& par : impl_->pares) {
      par.subida->pausado = false;
      // The read chain ended while paused, so clearing the flag is not enough: leer has to start
      // it again.
      par.subida->leer();
    }
  });
}

}  // namespace travia::pruebas

/*
 * Answers each client's first bytes with one fixed string from an asio loop on a background
 * thread. An accept leads to a read, then the write, then a drain that lasts until the client
 * hangs up; with an empty answer the connection is closed instead. The constructor sets the answer
 * and both flags before it starts the thread, so the handlers read them without a lock.
 */
#include "testing/net/ServidorDeUnSaludo.h"

#include <array>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>
#include <thread>

namespace travia::pruebas {

namespace {
using Socket = std::shared_ptr<asio::ip::tcp::socket>;
using Bufer = std::shared_ptr<std::array<char, 4096>>;
}  // namespace

struct ServidorDeUnSaludo::Impl {
  asio::io_context ctx;
  // Keeps run() from returning when no handler is pending, as after a failed accept.
  asio::executor_work_guard<asio::io_context::executor_type> guardia = asio::make_work_guard(ctx);
  // Port 0 lets the system choose a free one, which the constructor reads back.
  asio::ip::tcp::acceptor aceptador{ctx, {asio::ip::make_address("127.0.0.1"), 0}};
  std::string respuesta;
  bool reiniciar = false;
  bool sinLeer = false;
  std::thread hilo;

  void aceptar() {
    aceptador.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket s) {
      if (ec) return;
      if (sinLeer && respuesta.empty()) {
        cerrar(s);
      } else {
        atender(std::make_shared<asio::ip::tcp::socket>(std::move(s)));
      }
      aceptar();
    });
  }

  void atender(Socket s) {
    auto bufer = std::make_shared<std::array<char, 4096>>();
    // The captured pointers keep the socket and the buffer alive until the read completes.
    s->async_read_some(asio::buffer(*bufer), [this, s, bufer](const asio::error_code& ec, std::size_t) {
      if (ec) return;
      if (respuesta.empty()) return cerrar(*s);
      asio::async_write(*s, asio::buffer(respuesta), [this, s, bufer](const asio::error_code& e, std::size_t) {
        if (e) return cerrar(*s);
        esperarCierre(s, bufer);
      });
    });
  }

  // Closed before the client has read the answer, with its hello still unread here, the connection would be
  // reset and the client would see a server that dropped it instead of the answer.
  void esperarCierre(Socket s, Bufer bufer) {
    s->async_read_some(asio::buffer(*bufer), [this, s, bufer](const asio::error_code& ec, std::size_t) {
      if (ec) return cerrar(*s);
      esperarCierre(s, bufer);
    });
  }

  void cerrar(asio::ip::tcp::socket& s) {
    asio::error_code ignorado;
    // Linger with a zero timeout makes close send a reset instead of an orderly end.
    if (reiniciar) s.set_option(asio::socket_base::linger(true, 0), ignorado);
    s.close(ignorado);
  }
};

ServidorDeUnSaludo::ServidorDeUnSaludo(std::string respuesta, bool reiniciar, bool sinLeer)
    : impl_(std::make_unique<Impl>()) {
  impl_->respuesta = std::move(respuesta);
  impl_->reiniciar = reiniciar;
  impl_->sinLeer = sinLeer;
  puerto_ = impl_->aceptador.local_endpoint().port();
  impl_->aceptar();
  impl_->hilo = std::thread([impl = impl_.get()] { impl->ctx.run(); });
}

ServidorDeUnSaludo::~ServidorDeUnSaludo() {
  // The join must finish before impl_ is destroyed, because the handlers use it.
  impl_->ctx.stop();
  impl_->hilo.join();
}

}  // namespace travia::pruebas

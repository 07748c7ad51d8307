/*
 * Accepts clients one after another and gives each the same exchange: one read, one write of
 * respuesta, then close. The handlers share ownership of the socket and buffer, so a connection
 * lasts as long as its pending operation.
 */
#include "testing/rtmp/ServidorDeUnSaludo.h"

#include <array>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>
#include <thread>

namespace travia::pruebas {

struct ServidorDeUnSaludo::Impl {
  asio::io_context ctx;
  asio::executor_work_guard<asio::io_context::executor_type> guardia = asio::make_work_guard(ctx);
  asio::ip::tcp::acceptor aceptador{ctx, {asio::ip::make_address("127.0.0.1"), 0}};
  std::string respuesta;
  std::thread hilo;

  void aceptar() {
    aceptador.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket s) {
      if (ec) return;
      atender(std::make_shared<asio::ip::tcp::socket>(std::move(s)));
      aceptar();
    });
  }

  void atender(std::shared_ptr<asio::ip::tcp::socket> s) {
    auto bufer = std::make_shared<std::array<char, 4096>>();
    // One read of at least one byte is enough to answer; its content is not examined.
    s->async_read_some(asio::buffer(*bufer), [this, s, bufer](const asio::error_code& ec, std::size_t) {
      if (ec) return;
      // An empty respuesta completes at once with nothing written, which leaves just the close.
      asio::async_write(*s, asio::buffer(respuesta), [s](const asio::error_code&, std::size_t) {
        asio::error_code ignorado;
        s->close(ignorado);
      });
    });
  }
};

ServidorDeUnSaludo::ServidorDeUnSaludo(std::string respuesta) : impl_(std::make_unique<Impl>()) {
  impl_->respuesta = std::move(respuesta);
  puerto_ = impl_->aceptador.local_endpoint().port();
  impl_->aceptar();
  impl_->hilo = std::thread([impl = impl_.get()] { impl->ctx.run(); });
}

ServidorDeUnSaludo::~ServidorDeUnSaludo() {
  // The thread must be joined before impl_ is destroyed, since its handlers use respuesta and the
  // acceptor.
  impl_->ctx.stop();
  impl_->hilo.join();
}

}  // namespace travia::pruebas

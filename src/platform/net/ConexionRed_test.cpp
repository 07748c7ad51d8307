#include "platform/net/ConexionRed.h"

#include <gtest/gtest.h>

#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace travia::plataforma {
namespace {

using namespace std::chrono_literals;
using Bytes = ConexionRed::Bytes;

// Runs the context until the predicate holds, bounded so a fault fails instead of hanging.
template <class F>
bool correrHasta(asio::io_context& ctx, F listo, std::chrono::milliseconds limite = 5s) {
  const auto fin = std::chrono::steady_clock::now() + limite;
  while (!listo()) {
    if (std::chrono::steady_clock::now() > fin) return false;
    ctx.restart();
    ctx.run_for(10ms);
  }
  return true;
}

EntregadorRed en(asio::io_context& ctx) {
  return [&ctx](std::move_only_function<void()> t) { asio::post(ctx, std::move(t)); };
}

struct Aceptador {
  asio::io_context ctx;
  asio::ip::tcp::acceptor acceptor{ctx, {asio::ip::make_address("127.0.0.1"), 0}};
  std::uint16_t puerto() const { return acceptor.local_endpoint().port(); }
};

// The peer sees our bytes and then our half-close; we see its bytes and then its close.
TEST(ConexionRed, TcpIdaYVueltaConCierreFinal) {
  Aceptador servidor;
  Bytes recibidoPorServidor;
  std::thread hilo([&] {
    auto s = servidor.acceptor.accept();
    asio::error_code ec;
    Bytes b(4096);
    for (;;) {
      const std::size_t n = s.read_some(asio::buffer(b), ec);
      if (ec) break;  // eof after our final send
      recibidoPorServidor.insert(recibidoPorServidor.end(), b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
    }
    asio::write(s, asio::buffer(std::string("respuesta")));
    s.close();
  });

  asio::io_context ctx;
  auto c = ConexionRed::crear(en(ctx), {"127.0.0.1", servidor.puerto(), false});
  std::vector<EstadoConexionRed> estados;
  c->alCambiarEstado([&](EstadoConexionRed e, const std::optional<ErrorRed>&) { estados.push_back(e); });
  c->iniciar();
  int enviados = 0;
  c->enviar(Bytes{1, 2, 3}, [&](const std::optional<ErrorRed>& e) { enviados += !e; });
  c->enviarFinal(Bytes{4}, [&](const std::optional<ErrorRed>& e) { enviados += !e; });
  Bytes recibido;
  bool completo = false;
  std::function<void()> leer = [&] {
    c->recibir(65536, [&](Bytes d, bool fin, const std::optional<ErrorRed>& e) {
      ASSERT_FALSE(e);
      recibido.insert(recibido.end(), d.begin(), d.end());
      if (fin) {
        completo = true;
      } else {
        leer();
      }
    });
  };
  leer();
  ASSERT_TRUE(correrHasta(ctx, [&] { return completo; }));
  hilo.join();
  EXPECT_EQ(enviados, 2);
  EXPECT_EQ(recibidoPorServidor, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(std::string(recibido.begin(), recibido.end()), "respuesta");
  ASSERT_GE(estados.size(), 2u);
  EXPECT_EQ(estados[0], EstadoConexionRed::preparando);
  EXPECT_EQ(estados[1], EstadoConexionRed::lista);
}

TEST(ConexionRed, FallosDeConexion) {
  Aceptador mudo;  // accepts (backlog) and never speaks
  std::uint16_t cerrado;
  {
    Aceptador a;
    cerrado = a.puerto();
  }
  // A plain server that answers a TLS hello with bytes that are not TLS.
  Aceptador texto;
  std::thread hilo([&] {
    auto s = texto.acceptor.accept();
    asio::error_code ec;
    Bytes b(4096);
    s.read_some(asio::buffer(b), ec);
    asio::write(s, asio::buffer(std::string(64, 'x')), ec);
    std::this_thread::sleep_for(200ms);
  });
  // Only the silent server needs the time limit to fire, and only after TCP is up on loopback; the
  // others fail on their own, so their limit is out of the way even on a loaded machine.
  struct Caso {
    const char* nombre;
    std::uint16_t puerto;
    bool tls;
    std::chrono::milliseconds limite;
    TipoErrorRed esperado;
  };
  const Caso casos[] = {
      {"puerto cerrado", cerrado, false, 30s, TipoErrorRed::otro},
      {"TLS ante un servidor que no contesta al saludo: tiempo agotado", mudo.puerto(), true, 2s, TipoErrorRed::tls},
      {"TLS ante un servidor que no habla TLS", texto.puerto(), true, 30s, TipoErrorRed::tls},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    asio::io_context ctx;
    OpcionesConexionRed o{"127.0.0.1", caso.puerto, caso.tls};
    o.limiteConexion = caso.limite;
    auto c = ConexionRed::crear(en(ctx), o);
    std::optional<ErrorRed> error;
    c->alCambiarEstado([&](EstadoConexionRed e, const std::optional<ErrorRed>& err) {
      if (e == EstadoConexionRed::fallida) error = err;
    });
    c->iniciar();
    ASSERT_TRUE(correrHasta(ctx, [&] { return error.has_value(); }, 40s));
    EXPECT_EQ(error->tipo, caso.esperado) << error->detalle;
  }
  hilo.join();
}

TEST(ConexionRed, CancelarNoLlamaANadieDespues) {
  Aceptador mudo;
  asio::io_context ctx;
  auto c = ConexionRed::crear(en(ctx), {"127.0.0.1", mudo.puerto(), false});
  int llamadas = 0;
  c->iniciar();
  c->alCambiarEstado([&](EstadoConexionRed e, const std::optional<ErrorRed>&) {
    if (e != EstadoConexionRed::cancelada) ++llamadas;
  });
  c->recibir(100, [&](Bytes, bool, const std::optional<ErrorRed>&) { ++llamadas; });
  c->enviar(Bytes{1}, [&](const std::optional<ErrorRed>&) { ++llamadas; });
  c->cancelar();
  ctx.run_for(100ms);
  EXPECT_EQ(llamadas, 0);
  EXPECT_EQ(c->estado(), EstadoConexionRed::cancelada);
}

// Work the owner queued before cancelling may run after the cancel was published; the
// state the owner reads afterwards must still be "cancelled". A first connection holds
// the shared network thread inside its callback so the order is forced, not hoped for.
TEST(ConexionRed, CanceladaSigueCanceladaAunqueElArranqueCorraDespues) {
  Aceptador mudo;
  struct Tapon {
    std::atomic<bool> primera{true};
    std::promise<void> dentro, soltar;
  };
  auto tapon = std::make_shared<Tapon>();
  auto soltar = tapon->soltar.get_future().share();
  auto retenedora = ConexionRed::crear(
      [tapon, soltar](std::move_only_function<void()>) {
        if (tapon->primera.exchange(false)) {
          tapon->dentro.set_value();
          soltar.wait();
        }
      },
      {"127.0.0.1", mudo.puerto(), false});
  retenedora->alCambiarEstado([](EstadoConexionRed, const std::optional<ErrorRed>&) {});
  retenedora->iniciar();
  ASSERT_EQ(tapon->dentro.get_future().wait_for(10s), std::future_status::ready);

  auto c = ConexionRed::crear(nullptr, {"127.0.0.1", mudo.puerto(), false});
  c->iniciar();
  c->cancelar();
  ASSERT_EQ(c->estado(), EstadoConexionRed::cancelada);

  // Queued after c's work, so its first callback means c's start and cancel have run.
  auto ultimo = std::make_shared<std::promise<void>>();
  auto marca = ConexionRed::crear([ultimo, avisado = std::make_shared<std::atomic<bool>>(false)](
                                      std::move_only_function<void()>) {
                                    if (!avisado->exchange(true)) ultimo->set_value();
                                  },
                                  {"127.0.0.1", mudo.puerto(), false});
  marca->alCambiarEstado([](EstadoConexionRed, const std::optional<ErrorRed>&) {});
  marca->iniciar();
  tapon->soltar.set_value();
  ASSERT_EQ(ultimo->get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(c->estado(), EstadoConexionRed::cancelada);
  retenedora->cancelar();
  marca->cancelar();
}

}  // namespace
}  // namespace travia::plataforma

#include "platform/net/ConexionRed.h"

#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "testing/AutoridadPruebaTLS.h"
#include "testing/RecursosPrueba.h"
#include "testing/net/ServidorDeUnSaludo.h"

namespace {

// A system that refuses to bound a socket's unsent bytes, as older kernels and some sandboxes do; every
// other option, and this one while no test asks for the refusal, reaches the system as it is.
std::atomic<bool> rechazarLimiteNoEnviados = false;

}  // namespace

extern "C" int setsockopt(int fd, int nivel, int opcion, const void* valor, socklen_t largo) noexcept {
  using Real = int (*)(int, int, int, const void*, socklen_t);
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "setsockopt"));
  if (rechazarLimiteNoEnviados && nivel == IPPROTO_TCP && opcion == TCP_NOTSENT_LOWAT) {
    errno = ENOPROTOOPT;
    return -1;
  }
  return real(fd, nivel, opcion, valor, largo);
}

namespace travia::plataforma {
namespace {

class SistemaSinLimiteNoEnviados {
 public:
  explicit SistemaSinLimiteNoEnviados(bool rechazar) { rechazarLimiteNoEnviados = rechazar; }
  ~SistemaSinLimiteNoEnviados() { rechazarLimiteNoEnviados = false; }
};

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

// Catches a handshake that ran out of time, or that the server ended, told as a server that does not speak
// TLS (which has the user send the stream key unencrypted to a server that spoke TLS a minute ago), and a
// failure with no account from OpenSSL told with the bare word "TLS".
TEST(ConexionRed, FallosDeConexion) {
  Aceptador mudo;  // accepts (backlog) and never speaks
  std::uint16_t cerrado;
  {
    Aceptador a;
    cerrado = a.puerto();
  }
  // A plain server that answers a TLS hello with bytes that are not TLS.
  pruebas::ServidorDeUnSaludo texto(std::string(64, 'x'));
  pruebas::ServidorDeUnSaludo cierra("");
  pruebas::ServidorDeUnSaludo reinicia("", true);
  pruebas::ServidorDeUnSaludo reiniciaAlAceptar("", true, true);
  // A TLS record, an alert that closes, gives OpenSSL no error to queue.
  pruebas::ServidorDeUnSaludo alerta(std::string("\x15\x03\x03\x00\x02\x01\x00", 7));
  // Only the silent server needs the time limit to fire, and only after TCP is up on loopback; the
  // others fail on their own, so their limit is out of the way even on a loaded machine.
  struct Caso {
    const char* nombre;
    std::uint16_t puerto;
    bool tls;
    std::chrono::milliseconds limite;
    TipoErrorRed esperado;
    CausaTls causa = CausaTls::otra;
  };
  const Caso casos[] = {
      {"puerto cerrado", cerrado, false, 30s, TipoErrorRed::otro},
      {"TLS ante un servidor que no contesta al saludo: tiempo agotado", mudo.puerto(), true, 2s, TipoErrorRed::tls,
       CausaTls::tiempoAgotado},
      {"TLS ante un servidor que no habla TLS", texto.puerto(), true, 30s, TipoErrorRed::tls, CausaTls::sinTls},
      {"TLS ante un servidor que cierra durante el saludo", cierra.puerto(), true, 30s, TipoErrorRed::tls,
       CausaTls::cerradaEnSaludo},
      {"TLS ante un servidor que reinicia durante el saludo", reinicia.puerto(), true, 30s, TipoErrorRed::tls,
       CausaTls::cerradaEnSaludo},
      // The reset meets the hello on its way out, not a read of the answer: told as a closed port before.
      {"TLS ante un servidor que reinicia al aceptar", reiniciaAlAceptar.puerto(), true, 30s, TipoErrorRed::tls,
       CausaTls::cerradaEnSaludo},
      {"TLS ante una alerta sin motivo", alerta.puerto(), true, 30s, TipoErrorRed::tls},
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
    EXPECT_EQ(error->causaTls, caso.causa) << error->detalle;
    // No word in place of an account: an empty one leaves the caller to say it in its own sentence.
    EXPECT_NE(error->detalle, "TLS");
  }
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

// Catches an abort that closes plainly: the peer of a connection given up must learn it is over from the
// reset the moment it arrives, not from a close that waits behind bytes the system is still retrying.
TEST(ConexionRed, AbortarTerminaConUnReinicioYCancelarConUnCierre) {
  struct Caso {
    const char* nombre;
    bool abortar;
    asio::error_code esperado;
  };
  for (const Caso caso :
       {Caso{"cancelar", false, asio::error::eof}, Caso{"abortar", true, asio::error::connection_reset}}) {
    SCOPED_TRACE(caso.nombre);
    Aceptador servidor;
    std::promise<asio::error_code> final;
    std::thread hilo([&] {
      auto s = servidor.acceptor.accept();
      Bytes b(4096);
      asio::error_code ec;
      while (!ec) s.read_some(asio::buffer(b), ec);
      final.set_value(ec);
    });
    asio::io_context ctx;
    auto c = ConexionRed::crear(en(ctx), {"127.0.0.1", servidor.puerto(), false});
    int llamadas = 0;
    c->alCambiarEstado([&](EstadoConexionRed, const std::optional<ErrorRed>&) { ++llamadas; });
    c->iniciar();
    bool enviado = false;
    c->enviar(Bytes(1000), [&](const std::optional<ErrorRed>& e) { enviado = !e; });
    ASSERT_TRUE(correrHasta(ctx, [&] { return enviado; }));
    const int antes = llamadas;
    c->recibir(100, [&](Bytes, bool, const std::optional<ErrorRed>&) { ++llamadas; });
    if (caso.abortar) {
      c->abortar();
    } else {
      c->cancelar();
    }
    auto fin = final.get_future();
    ASSERT_EQ(fin.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(fin.get(), caso.esperado);
    hilo.join();
    correrHasta(
        ctx, [] { return false; }, 100ms);
    EXPECT_EQ(llamadas, antes) << "no callback runs after it";
    EXPECT_EQ(c->estado(), EstadoConexionRed::cancelada);
  }
}

// This process's socket whose peer is the given loopback port: the connection's own, which it keeps to
// itself; -1 when there is none.
int socketHacia(std::uint16_t puerto) {
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(e.path().filename().string());
    sockaddr_in par{};
    socklen_t largo = sizeof par;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&par), &largo) == 0 && par.sin_family == AF_INET &&
        ntohs(par.sin_port) == puerto)
      return fd;
  }
  return -1;
}

// Catches a send buffer fixed to the limit, which turns off the system's tuning and caps a long path near
// that buffer per round trip, and a limit that no longer bounds what piles up out of our sight once the
// peer stops reading: then only what the peer's buffer takes and at most the limit (and the send under
// way) more are taken from us, and the sends after that wait, as a stalled stream's must. On a system that
// refuses to bound the unsent bytes, catches a refusal that leaves the send buffer to grow to megabytes
// unsaid: the whole buffer is bounded to the limit instead, and that is said once, not per connection.
TEST(ConexionRed, ElLimiteAcotaLoNoEnviadoSinFijarElBuferDeEnvio) {
  constexpr std::size_t kLimite = 128 * 1024;
  constexpr std::size_t kRecepcion = 64 * 1024;  // the peer's receive buffer, which the system doubles
  constexpr std::size_t kTrozo = 64 * 1024;
  constexpr std::size_t kLeido = 16 * kTrozo;
  std::size_t maximoSistema = 0;
  std::ifstream("/proc/sys/net/ipv4/tcp_wmem") >> maximoSistema >> maximoSistema >> maximoSistema;
  if (maximoSistema <= 2 * kLimite) GTEST_SKIP() << "the system's send buffers never grow past the limit here";

  struct Caso {
    const char* nombre;
    bool rechazado;
  };
  for (const Caso caso : {Caso{"el sistema acota lo no enviado", false}, Caso{"el sistema lo rechaza", true}}) {
    SCOPED_TRACE(caso.nombre);
    SistemaSinLimiteNoEnviados sinLimite(caso.rechazado);
    testing::internal::CaptureStderr();
    asio::io_context ctxServidor;
    asio::ip::tcp::acceptor aceptador(ctxServidor);
    aceptador.open(asio::ip::tcp::v4());
    aceptador.set_option(asio::socket_base::receive_buffer_size(static_cast<int>(kRecepcion)));
    aceptador.bind({asio::ip::make_address("127.0.0.1"), 0});
    aceptador.listen();
    const auto puerto = aceptador.local_endpoint().port();
    std::promise<void> soltar;
    std::thread servidor([&, fin = soltar.get_future()] {
      auto s = aceptador.accept();
      Bytes b(kLeido);
      asio::read(s, asio::buffer(b));  // then it reads no more, as a stalled server
      auto otra = aceptador.accept();  // the second connection, which only has to be there
      fin.wait();
    });

    asio::io_context ctx;
    OpcionesConexionRed o{"127.0.0.1", puerto, false};
    o.limiteNoEnviados = kLimite;
    auto c = ConexionRed::crear(en(ctx), o);
    c->iniciar();
    std::size_t tomados = 0;
    auto mandar = [&](int veces) {
      for (int i = 0; i < veces; ++i)
        c->enviar(Bytes(kTrozo), [&](const std::optional<ErrorRed>& e) { tomados += e ? 0 : kTrozo; });
    };
    mandar(16);
    ASSERT_TRUE(correrHasta(ctx, [&] { return tomados == kLeido; }));

    const int fd = socketHacia(puerto);
    ASSERT_GE(fd, 0);
    int noEnviados = 0, bufer = 0;
    socklen_t largo = sizeof bufer;
    ASSERT_EQ(getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufer, &largo), 0);
    if (caso.rechazado) {
      EXPECT_LE(static_cast<std::size_t>(bufer), 2 * kLimite) << "the send buffer is bounded in its place";
    } else {
      largo = sizeof noEnviados;
      ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &noEnviados, &largo), 0);
      EXPECT_EQ(noEnviados, static_cast<int>(kLimite));
      EXPECT_GT(static_cast<std::size_t>(bufer), 2 * kLimite)
          << "the system sizes the send buffer, and may have more than the limit on its way";
    }

    // The peer has stopped reading: 4 MB offered, and the sends stop being taken well before.
    mandar(64);
    auto ultimoCambio = std::chrono::steady_clock::now();
    std::size_t visto = tomados;
    ASSERT_TRUE(correrHasta(
        ctx,
        [&] {
          if (tomados != visto) {
            visto = tomados;
            ultimoCambio = std::chrono::steady_clock::now();
          }
          return std::chrono::steady_clock::now() - ultimoCambio > 500ms;
        },
        20s));
    // A send buffer the system doubles holds what is on its way as well as the unsent.
    EXPECT_LE(tomados - kLeido, 2 * kRecepcion + (caso.rechazado ? 2 : 1) * kLimite + 2 * kTrozo);

    // A second connection on the same system.
    auto otra = ConexionRed::crear(en(ctx), o);
    otra->iniciar();
    ASSERT_TRUE(correrHasta(ctx, [&] { return otra->estado() == EstadoConexionRed::lista; }));
    const std::string registro = testing::internal::GetCapturedStderr();
    std::size_t avisos = 0;
    for (auto p = registro.find("TCP_NOTSENT_LOWAT"); p != std::string::npos;
         p = registro.find("TCP_NOTSENT_LOWAT", p + 1))
      ++avisos;
    EXPECT_EQ(avisos, caso.rechazado ? 1u : 0u) << registro;
    // Cancelled before the server lets go: its close would fail the sends still waiting, and that news
    // would be handed to this iteration's context after it is gone.
    otra->cancelar();
    c->cancelar();
    soltar.set_value();
    servidor.join();
  }
}

// Catches what arrived counted by what our system took, and a TLS connection's count taken in wire bytes:
// with a peer that has stopped reading, what the connection tells at its reset is what the peer still reads
// after it, to the byte over TCP and within one record (which the peer cannot open in part) over TLS.
TEST(ConexionRed, LoConfirmadoEsLoQueElParLeeAunTrasUnReinicio) {
  constexpr std::size_t kPrimero = 256 * 1024;  // what the peer reads before it stops
  constexpr std::size_t kTrozo = 64 * 1024;
  pruebas::CarpetaTemporal tmp("travia-confirmados");
  auto ca = pruebas::AutoridadPruebaTLS::crear(tmp.ruta());
  ASSERT_TRUE(ca) << ca.error();
  pruebas::ConfianzaTLS confianza(ca->ca);
  struct Caso {
    const char* nombre;
    bool tls;
    std::size_t tolerancia;
  };
  for (const Caso caso : {Caso{"TCP", false, 0}, Caso{"TLS", true, 16384 + 256}}) {
    SCOPED_TRACE(caso.nombre);
    asio::io_context ctxServidor;
    asio::ip::tcp::acceptor aceptador(ctxServidor);
    aceptador.open(asio::ip::tcp::v4());
    aceptador.set_option(asio::socket_base::receive_buffer_size(64 * 1024));
    aceptador.bind({asio::ip::make_address("127.0.0.1"), 0});
    aceptador.listen();
    std::promise<void> seguir;
    std::atomic<std::size_t> leidos = 0;
    std::thread servidor([&, sigue = seguir.get_future()]() mutable {
      auto s = aceptador.accept();
      SSL_CTX* ctx = nullptr;
      SSL* ssl = nullptr;
      if (caso.tls) {
        ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(ctx, ca->certificado.c_str());
        SSL_CTX_use_PrivateKey_file(ctx, ca->clave.c_str(), SSL_FILETYPE_PEM);
        ssl = SSL_new(ctx);
        SSL_set_fd(ssl, s.native_handle());
        if (SSL_accept(ssl) != 1) leidos = SIZE_MAX;
      }
      Bytes b(16 * 1024);
      auto leer = [&](std::size_t maximo) {
        if (ssl) return SSL_read(ssl, b.data(), static_cast<int>(std::min(maximo, b.size())));
        return static_cast<int>(::read(s.native_handle(), b.data(), std::min(maximo, b.size())));
      };
      while (leidos < kPrimero) {
        const int n = leer(kPrimero - leidos);
        if (n <= 0) break;
        leidos += static_cast<std::size_t>(n);
      }
      sigue.wait();  // it stops reading until the client has been reset
      for (int n; (n = leer(b.size())) > 0;) leidos += static_cast<std::size_t>(n);
      if (ssl) SSL_free(ssl);
      if (ctx) SSL_CTX_free(ctx);
    });

    asio::io_context ctx;
    OpcionesConexionRed o{"127.0.0.1", aceptador.local_endpoint().port(), caso.tls};
    o.limiteNoEnviados = 128 * 1024;
    auto c = ConexionRed::crear(en(ctx), o);
    c->iniciar();
    for (int i = 0; i < 64; ++i) c->enviar(Bytes(kTrozo, 0x5a), nullptr);
    // Until the peer's system holds more than the peer read and has taken all it will, which a delayed
    // acknowledgement may tell a moment after the bytes arrived.
    std::uint64_t confirmados = 0;
    bool preguntado = false;
    auto ultimoCambio = std::chrono::steady_clock::now();
    ASSERT_TRUE(correrHasta(
        ctx,
        [&] {
          if (!preguntado) {
            preguntado = true;
            c->confirmados([&](std::uint64_t n) {
              if (n != confirmados) ultimoCambio = std::chrono::steady_clock::now();
              confirmados = n;
              preguntado = false;
            });
          }
          return confirmados > kPrimero && std::chrono::steady_clock::now() - ultimoCambio > 500ms;
        },
        20s))
        << "confirmed " << confirmados << ", read " << leidos.load();
    EXPECT_LT(confirmados, 64 * kTrozo);
    std::optional<std::uint64_t> alCerrar;
    c->abortar([&](std::uint64_t n) { alCerrar = n; });
    ASSERT_TRUE(correrHasta(ctx, [&] { return alCerrar.has_value(); }));
    EXPECT_GE(*alCerrar, confirmados);
    seguir.set_value();
    servidor.join();
    EXPECT_LE(leidos.load(), *alCerrar);
    EXPECT_LE(*alCerrar - leidos.load(), caso.tolerancia) << "told " << *alCerrar << ", read " << leidos.load();
  }
}

}  // namespace
}  // namespace travia::plataforma

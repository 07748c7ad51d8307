// The multistream's own rules, with clients whose outcome shows without a server: a malformed address or a
// missing key puts a started client in its error state at once.
#include "streaming/multistream/Multitransmision.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "platform/queues/ColaPrincipal.h"
#include "streaming/services/ServicioTransmision.h"
#include "testing/Esperar.h"

namespace travia {
namespace {

using namespace std::chrono_literals;
using plataforma::ColaPrincipal;
using pruebas::esperarQue;

const std::string kDireccionMala = "La dirección del servidor no es válida (debe empezar con rtmp:// o rtmps://)";
const std::string kSinClave = "Falta la clave de transmisión";

std::string mensaje(const std::shared_ptr<ClienteRTMP>& c) { return c ? c->estado().mensaje() : "(ninguno)"; }

bool terminaEnLaColaPrincipal(Multitransmision& m) {
  std::promise<bool> fin;
  m.terminar([&] { fin.set_value(ColaPrincipal::estaEnCola()); });
  auto f = fin.get_future();
  return f.wait_for(30s) == std::future_status::ready && f.get();
}

// Counts the publications of the per-destination figures and keeps the last one.
struct Observador {
  explicit Observador(Multitransmision& m) {
    ColaPrincipal::sync([&] {
      conexion = m.cambioEstadisticas().conectar([this](const Multitransmision::EstadisticasPorDestino& e) {
        ultimas = e;
        ++avisos;
      });
    });
  }
  ~Observador() {
    ColaPrincipal::sync([&] { conexion.desconectar(); });
  }
  Conexion conexion;
  Multitransmision::EstadisticasPorDestino ultimas;  // main queue
  std::atomic<int> avisos = 0;
};

TEST(Multitransmision, SinDestinosActivosNoLlegaANadieYTerminaEnSeguida) {
  auto m = Multitransmision::crear({DestinoMultitransmision{
      .nombre = "apagado", .servidor = "rtmp://127.0.0.1:1/live", .clave = "k", .activo = false}});
  EXPECT_TRUE(m->destinos().empty());
  EXPECT_TRUE(m->estadisticas().empty());
  Observador obs(*m);
  m->empezar(ConfigVideoCodificada{}, ConfigAudioCodificada{});
  m->enviar(Paquete{});
  EXPECT_FALSE(m->algunoTransmitiendo());
  ASSERT_TRUE(terminaEnLaColaPrincipal(*m));
  // The last refresh found empty figures equal to the empty ones published so far: no notice.
  ColaPrincipal::sync([&] { EXPECT_TRUE(m->estadisticasPorDestino().empty()); });
  EXPECT_EQ(obs.avisos, 0);
}

TEST(Multitransmision, CadaClienteFallaPorSuCuentaYLaListaConservaSuOrden) {
  const auto x1 = DestinoMultitransmision{.nombre = "uno", .servidor = "http://127.0.0.1/live", .clave = "k"};
  auto x2 = DestinoMultitransmision{.nombre = "dos", .servidor = "rtmp://127.0.0.1:1/live", .clave = ""};
  x2.id = x1.id;  // two destinations with one id: both stream, the later one's figures are published
  const auto y = DestinoMultitransmision{.nombre = "tres", .servidor = "rtmp://127.0.0.1:1/live", .clave = " "};
  const auto apagado =
      DestinoMultitransmision{.nombre = "apagado", .servidor = "http://x", .clave = "k", .activo = false};
  auto m = Multitransmision::crear({x1, apagado, x2, y});
  ASSERT_EQ(m->destinos(), (std::vector{x1, x2, y}));
  Observador obs(*m);

  // Nothing to restart before a configuration exists.
  m->reintentar(y.id);
  const auto antes = DestinoMultitransmision{.nombre = "antes", .servidor = "http://antes", .clave = "k"};
  m->agregar(antes);
  m->empezar(ConfigVideoCodificada{}, ConfigAudioCodificada{});
  const auto despues = DestinoMultitransmision{.nombre = "después", .servidor = "ftp://despues", .clave = "k"};
  m->agregar(despues);  // started at once with the stored configuration

  ASSERT_TRUE(esperarQue(
      [&] {
        for (const auto& e : m->estadisticas()) {
          if (!e.estadisticas.estado.esError()) return false;
        }
        return true;
      },
      30s));
  const auto est = m->estadisticas();
  ASSERT_EQ(est.size(), 5u);
  const std::pair<std::string, std::string> esperado[] = {{"uno", kDireccionMala},
                                                          {"dos", kSinClave},
                                                          {"tres", kSinClave},
                                                          {"antes", kDireccionMala},
                                                          {"después", kDireccionMala}};
  for (std::size_t i = 0; i < est.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(est[i].destino.nombre, esperado[i].first);
    EXPECT_EQ(est[i].estadisticas.estado.mensaje(), esperado[i].second);
  }
  EXPECT_FALSE(m->algunoTransmitiendo());
  EXPECT_EQ(m->cliente(x1.id)->nombre, "uno");
  EXPECT_EQ(m->cliente(Uuid::nuevo()), nullptr);
  EXPECT_EQ(m->clientesRTMP().size(), 5u);

  // The once-a-second refresh publishes one entry per id; of two clients with one id, the later one wins.
  ASSERT_TRUE(esperarQue([&] { return obs.avisos > 0; }, 30s));
  ColaPrincipal::sync([&] {
    const auto& d = m->estadisticasPorDestino();
    EXPECT_EQ(d.size(), 4u);
    ASSERT_TRUE(d.contains(x1.id));
    EXPECT_EQ(d.at(x1.id).estado.mensaje(), kSinClave);
    EXPECT_EQ(obs.ultimas, d);
  });

  // Removing an id takes only its first client.
  m->quitar(x1.id);
  m->quitar(Uuid::nuevo());
  EXPECT_EQ(mensaje(m->cliente(x1.id)), kSinClave);
  EXPECT_EQ(m->destinos().size(), 4u);

  ASSERT_TRUE(terminaEnLaColaPrincipal(*m));
  // Finished clients stay listed with their final state.
  EXPECT_EQ(m->estadisticas().size(), 4u);
  EXPECT_EQ(m->estadisticas().front().estadisticas.estado.mensaje(), kSinClave);
}

TEST(DestinoMultitransmision, DesdeUnServicioDelCatalogo) {
  const auto twitch = *ServicioTransmision::buscar("twitch");
  const auto a = DestinoMultitransmision::desdeServicio(twitch, "clave");
  EXPECT_EQ(a.nombre, "Twitch");
  EXPECT_EQ(a.servidor, twitch.servidorRecomendado);
  EXPECT_EQ(a.clave, "clave");
  EXPECT_TRUE(a.activo);
  const auto b = DestinoMultitransmision::desdeServicio(twitch, "clave", twitch.servidores[5].url);
  EXPECT_EQ(b.servidor, twitch.servidores[5].url);
  EXPECT_NE(a.id, b.id);
}

}  // namespace
}  // namespace travia

// One encode fanned out to several nginx servers on loopback at once, pulled back and probed with ffprobe.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/queues/ColaPrincipal.h"
#include "streaming/multistream/Multitransmision.h"
#include "testing/Esperar.h"
#include "testing/ProcesoHijo.h"
#include "testing/rtmp/ComprobacionesRTMP.h"
#include "testing/rtmp/MediosPrueba.h"
#include "testing/rtmp/ServiciosRTMP.h"

namespace travia {
namespace {

using namespace std::chrono_literals;
using plataforma::ColaPrincipal;

std::vector<std::unique_ptr<pruebas::ServidorNginxRTMP>> servidores(int n) {
  std::vector<std::unique_ptr<pruebas::ServidorNginxRTMP>> r;
  for (int i = 0; i < n; ++i) {
    auto s = pruebas::ServidorNginxRTMP::iniciar();
    if (!s) throw std::runtime_error(s.error());
    r.push_back(std::move(*s));
  }
  return r;
}

EstadisticasClienteRTMP de(const Multitransmision& m, const DestinoMultitransmision& d) {
  auto c = m.cliente(d.id);
  return c ? c->estadisticas() : EstadisticasClienteRTMP{};
}

bool enEstado(const Multitransmision& m, const DestinoMultitransmision& d, const EstadoClienteRTMP& e) {
  return de(m, d).estado == e;
}

bool terminarYEsperar(Multitransmision& m) {
  std::promise<void> fin;
  m.terminar([&] { fin.set_value(); });
  return fin.get_future().wait_for(60s) == std::future_status::ready;
}

std::size_t apariciones(const std::string& texto, const std::string& buscado) {
  std::size_t n = 0;
  for (auto p = texto.find(buscado); p != std::string::npos; p = texto.find(buscado, p + 1)) ++n;
  return n;
}

TEST(MultitransmisionReal, UnaCodificacionLlegaATresServidoresAunqueOtroDestinoFalle) {
  const auto& m = pruebas::MediosPrueba::clipComun();
  auto ns = servidores(3);
  // The server address as an operator enters it: the application in the address, the key apart.
  auto direccion = [&](std::size_t i) { return fmt::format("rtmp://127.0.0.1:{}/live", ns[i]->puerto()); };
  const std::vector<DestinoMultitransmision> destinos{
      DestinoMultitransmision{.nombre = "Uno", .servidor = direccion(0), .clave = "a"},
      DestinoMultitransmision{.nombre = "Mala", .servidor = "127.0.0.1/live", .clave = "b"},
      DestinoMultitransmision{.nombre = "Dos", .servidor = direccion(1), .clave = "b"},
      DestinoMultitransmision{.nombre = "Apagado", .servidor = direccion(2), .clave = "z", .activo = false},
      DestinoMultitransmision{.nombre = "Tres", .servidor = direccion(2), .clave = "c"},
  };
  const DestinoMultitransmision* buenos[] = {&destinos[0], &destinos[2], &destinos[4]};
  const char* claves[] = {"a", "b", "c"};

  auto multi = Multitransmision::crear(destinos);
  std::atomic<int> avisos = 0;
  Conexion conexion;
  ColaPrincipal::sync([&] { conexion = multi->cambioEstadisticas().conectar([&](const auto&) { ++avisos; }); });

  // Figures are announced from the start, while players join as well, until the end.
  const auto enAntena = std::chrono::steady_clock::now();
  multi->empezar(m.video, m.audio);
  ASSERT_TRUE(pruebas::esperarQue([&] {
    for (const auto* d : buenos) {
      if (!enEstado(*multi, *d, EstadoClienteRTMP::transmitiendo())) return false;
    }
    return true;
  })) << de(*multi, destinos[0]).estado.descripcion();
  // Each client reads its address on its own queue, which a busy machine may not have run yet.
  ASSERT_TRUE(pruebas::esperarQue([&] { return de(*multi, destinos[1]).estado.esError(); }));
  EXPECT_EQ(de(*multi, destinos[1]).estado.mensaje(),
            "La dirección del servidor no es válida (debe empezar con rtmp:// o rtmps://)");
  EXPECT_TRUE(multi->algunoTransmitiendo());

  // Each player joins before the first frame so that it sees each stream from its start.
  pruebas::CarpetaTemporal tmp("travia-multi");
  std::vector<pruebas::ProcesoHijo> tiradores;
  for (int i = 0; i < 3; ++i) {
    const auto url = ns[static_cast<std::size_t>(i)]->url(claves[i]);
    pruebas::OpcionesProceso o;
    o.argumentos = {"ffmpeg",      "-nostdin",
                    "-loglevel",   "error",
                    "-rw_timeout", "30000000",
                    "-i",          url,
                    "-t",          "4",
                    "-c",          "copy",
                    "-y",          (tmp.ruta() / fmt::format("{}.flv", i)).string()};
    auto t = pruebas::ProcesoHijo::lanzar(o);
    ASSERT_TRUE(t) << t.error();
    tiradores.push_back(std::move(*t));
    ASSERT_TRUE(pruebas::esperarQue([&] {
      return ns[static_cast<std::size_t>(i)]->registro().find(fmt::format("play: name='{}'", claves[i])) !=
             std::string::npos;
    }));
  }

  pruebas::entregarAlRitmo(*multi, m, 1.0, nullptr, false);
  for (const auto* d : buenos) {
    SCOPED_TRACE(d->nombre);
    // Handed over is not yet sent: each client's queue may still be writing.
    EXPECT_TRUE(pruebas::esperarQue([&] { return de(*multi, *d).fotogramasEnviados > 120; }));
    const auto s = de(*multi, *d);
    EXPECT_EQ(s.fotogramasPerdidos, 0);
    EXPECT_EQ(s.estado, EstadoClienteRTMP::transmitiendo());
  }

  ASSERT_TRUE(terminarYEsperar(*multi));
  const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - enAntena).count();
  const auto finales = multi->estadisticas();
  ASSERT_EQ(finales.size(), 4u);
  for (const auto& e : finales) {
    SCOPED_TRACE(e.destino.nombre);
    EXPECT_EQ(e.estadisticas.estado.esError(), e.destino.nombre == "Mala");
    EXPECT_EQ(e.estadisticas.kbps, 0);
  }
  // The figures move every second while on air, so the view hears of them about once a second, never per packet.
  EXPECT_GE(avisos, 2);
  EXPECT_LE(avisos, static_cast<int>(segundos) + 3);
  ColaPrincipal::sync([&] {
    const auto& publicadas = multi->estadisticasPorDestino();
    ASSERT_EQ(publicadas.size(), 4u);
    for (const auto& e : finales) EXPECT_EQ(publicadas.at(e.destino.id), e.estadisticas);
    conexion.desconectar();
  });

  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(claves[i]);
    ASSERT_TRUE(tiradores[static_cast<std::size_t>(i)].esperar(60s).has_value());
    pruebas::comprobarReproducible(tmp.ruta() / fmt::format("{}.flv", i), 640, 360, 3.5);
  }
  EXPECT_EQ(apariciones(ns[2]->registro(), "publish: name='z'"), 0u);
}

TEST(MultitransmisionReal, UnServidorCaeYVuelveSinQueElOtroSeDetenga) {
  const auto& m = pruebas::MediosPrueba::clipComun();
  auto ns = servidores(2);
  OpcionesClienteRTMP op;
  op.segundosEntreReintentos = 0.3;
  op.segundosLimiteConexion = 3;
  const DestinoMultitransmision fijo{
      .nombre = "Fijo", .servidor = fmt::format("rtmp://127.0.0.1:{}/live", ns[0]->puerto()), .clave = "fijo"};
  const DestinoMultitransmision cae{
      .nombre = "Cae", .servidor = fmt::format("rtmp://127.0.0.1:{}/live", ns[1]->puerto()), .clave = "cae"};
  auto multi = Multitransmision::crear({fijo, cae}, op);
  EXPECT_EQ(multi->opciones(), op);

  std::atomic<bool> parar = false;
  // Media keeps coming the whole time, as from an encoder that knows nothing of the network.
  std::thread productor([&] {
    pruebas::entregarAlRitmo(*multi, m, 1.0, [&] { return parar.load(); });
    while (!parar)
      pruebas::entregarAlRitmo(
          *multi, m, 1.0, [&] { return parar.load(); }, false);
  });
  ASSERT_TRUE(pruebas::esperarQue([&] {
    return enEstado(*multi, fijo, EstadoClienteRTMP::transmitiendo()) &&
           enEstado(*multi, cae, EstadoClienteRTMP::transmitiendo());
  }));

  ns[1]->detener();
  ASSERT_TRUE(
      pruebas::esperarQue([&] { return de(*multi, cae).estado.caso() == EstadoClienteRTMP::Caso::reconectando; }));
  // While one destination is away, the other goes on sending.
  const int enviadosAntes = de(*multi, fijo).fotogramasEnviados;
  ASSERT_TRUE(pruebas::esperarQue([&] { return de(*multi, fijo).fotogramasEnviados > enviadosAntes + 30; }));
  EXPECT_EQ(de(*multi, fijo).estado, EstadoClienteRTMP::transmitiendo());

  ASSERT_TRUE(ns[1]->reiniciar());
  ASSERT_TRUE(pruebas::esperarQue([&] { return enEstado(*multi, cae, EstadoClienteRTMP::transmitiendo()); }));
  EXPECT_EQ(de(*multi, cae).reconexiones, 1);
  EXPECT_EQ(de(*multi, fijo).reconexiones, 0);

  // Retrying a destination closes its client and publishes again with the stored configuration.
  multi->reintentar(fijo.id);
  ASSERT_TRUE(pruebas::esperarQue([&] { return apariciones(ns[0]->registro(), "publish: name='fijo'") == 2; }));
  ASSERT_TRUE(pruebas::esperarQue([&] { return enEstado(*multi, fijo, EstadoClienteRTMP::transmitiendo()); }));
  EXPECT_EQ(de(*multi, fijo).fotogramasPerdidos, 0);

  parar = true;
  productor.join();
  ASSERT_TRUE(terminarYEsperar(*multi));
  EXPECT_FALSE(multi->algunoTransmitiendo());
}

}  // namespace
}  // namespace travia

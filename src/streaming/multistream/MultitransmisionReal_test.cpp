// One encode fanned out to several nginx servers on loopback at once, pulled back and probed with ffprobe.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <future>
#include <map>
#include <thread>

#include "output/encoding/SesionCodificacion.h"
#include "platform/queues/ColaPrincipal.h"
#include "streaming/multistream/Multitransmision.h"
#include "testing/Esperar.h"
#include "testing/ProcesoHijo.h"
#include "testing/encoding/LienzoFalso.h"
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
  // Its figures start again; what it counts lost is the wait for the clip's next key frame, which a clip
  // cannot make when asked, never more than the clip's interval of 2 s.
  EXPECT_LE(de(*multi, fijo).fotogramasPerdidos, 2 * 30);

  parar = true;
  productor.join();
  ASSERT_TRUE(terminarYEsperar(*multi));
  EXPECT_FALSE(multi->algunoTransmitiendo());
}

// Catches a publication whose start reaches no server: the key frame that opens the encode, or the last one
// before an outage, goes by before the client is on air, so the destination waited for the next one on the
// encoder's grid, up to two seconds later, and a go-live did not even count the wait as lost. Each server
// records what it receives: one from the go-live to the end, the other from a reconnection that comes just
// after a key frame of the grid. From its publication on, each holds the show but for the frames the encoder had
// in hand when asked (its queue of three, the one it was encoding, one on its way), and what it misses is
// counted.
TEST(MultitransmisionReal, CadaPublicacionRecibeElProgramaDesdeQueEmpieza) {
  constexpr int kFps = 30;
  constexpr double kIntervaloClave = 2;
  std::vector<std::unique_ptr<pruebas::ServidorNginxRTMP>> ns;
  for (int i = 0; i < 2; ++i) {
    auto s = pruebas::ServidorNginxRTMP::iniciarGrabando();
    ASSERT_TRUE(s) << s.error();
    ns.push_back(std::move(*s));
  }
  OpcionesClienteRTMP op;
  op.segundosEntreReintentos = 0.3;
  std::vector<DestinoMultitransmision> destinos;
  for (const auto& [i, nombre] : {std::pair{0, "salida"}, std::pair{1, "reconexion"}}) {
    destinos.push_back(DestinoMultitransmision{
        .nombre = nombre, .servidor = fmt::format("rtmp://127.0.0.1:{}/live", ns[i]->puerto()), .clave = nombre});
  }
  auto multi = Multitransmision::crear(destinos, op);
  auto lienzo = pruebas::LienzoFalso::crear({320, 180, kFps});
  auto ajustes = AjustesCodificadorVideo::desdeFormato(lienzo->formato(), 800, PerfilH264::main);
  ajustes.intervaloClaveSegundos = kIntervaloClave;
  auto sesion = SesionCodificacion::crear(Orientacion::horizontal, lienzo->acceso(), ajustes, 128, {multi});
  ASSERT_TRUE(sesion) << sesion.error().descripcion();

  // The canvas renders at its pace, as the compositor does, frame k at k / fps of the session's time.
  int cuadro = 0;
  const auto inicio = std::chrono::steady_clock::now();
  auto emitirHasta = [&](const std::function<bool()>& listo) {
    for (const int limite = cuadro + 60 * kFps; cuadro < limite; ++cuadro) {
      std::this_thread::sleep_until(inicio + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                 std::chrono::duration<double>(static_cast<double>(cuadro) / kFps)));
      if (listo()) return true;
      lienzo->emitirEn(cuadro, (*sesion)->origen() + static_cast<double>(cuadro) / kFps);
    }
    return false;
  };
  // Where each publication measured begins: the frame rendered just after it is seen on air is its first (the
  // one before may be too), and the figures it starts from.
  struct Inicio {
    int cuadro = 0;
    EstadisticasClienteRTMP antes;
  };
  std::map<std::string, Inicio> inicios;
  auto alAire = [&](const DestinoMultitransmision& d, int reconexiones) {
    const auto s = de(*multi, d);
    if (s.estado != EstadoClienteRTMP::transmitiendo() || s.reconexiones != reconexiones) return false;
    if (!inicios.contains(d.nombre)) inicios[d.nombre] = {cuadro, reconexiones ? s : EstadisticasClienteRTMP{}};
    return true;
  };

  ASSERT_TRUE(emitirHasta([&] {
    const bool salida = alAire(destinos[0], 0);
    return alAire(destinos[1], 0) && salida;
  }));
  inicios.erase("reconexion");
  // The second server goes away and back just after a key frame of the grid, so a publication that waited for
  // the next one would miss most of an interval.
  const int porClave = static_cast<int>(kIntervaloClave * kFps);
  ASSERT_TRUE(emitirHasta([&] { return cuadro > (inicios["salida"].cuadro / porClave + 1) * porClave; }));
  ns[1]->detener();
  ASSERT_TRUE(ns[1]->reiniciar());
  ASSERT_TRUE(emitirHasta([&] { return alAire(destinos[1], 1); })) << de(*multi, destinos[1]).estado.descripcion();
  ASSERT_TRUE(emitirHasta([&] { return cuadro >= inicios["reconexion"].cuadro + 2 * kFps; }));
  (*sesion)->terminar();
  ASSERT_TRUE(terminarYEsperar(*multi));
  for (const auto& n : ns) {
    // A server has written what it read once it has seen its publisher go.
    ASSERT_TRUE(pruebas::esperarQue([&] { return n->registro().find("deleteStream") != std::string::npos; }))
        << n->registro();
  }

  for (std::size_t i = 0; i < destinos.size(); ++i) {
    const auto& d = destinos[i];
    SCOPED_TRACE(d.nombre);
    const auto& [primero, antes] = inicios.at(d.nombre);
    const auto s = de(*multi, d);
    const int enAntena = cuadro - primero;
    const auto archivo = ns[i]->grabacion(d.clave);  // a new publication writes it anew
    const auto recibidos = pruebas::lineas(pruebas::probar(
        {"-select_streams", "v", "-count_packets", "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0"},
        archivo.string()));
    ASSERT_EQ(recibidos.size(), 1u);
    const int grabados = std::stoi(recibidos[0]);
    const auto fin = pruebas::finDePista(archivo, "v");
    ASSERT_TRUE(fin);
    const int enviados = s.fotogramasEnviados - antes.fotogramasEnviados;
    const int perdidos = s.fotogramasPerdidos - antes.fotogramasPerdidos;
    const auto cifras = fmt::format("{} frames ({:.2f} s) recorded of {} on air ({:.2f} s); {} sent, {} counted lost",
                                    grabados, *fin, enAntena, static_cast<double>(enAntena) / kFps, enviados, perdidos);
    EXPECT_GE(grabados, enAntena - 6) << cifras;
    EXPECT_GE(*fin, static_cast<double>(enAntena - 6) / kFps) << cifras;
    EXPECT_EQ(enviados, grabados) << cifras;
    EXPECT_NEAR(grabados + perdidos, enAntena, 2) << cifras << ": what did not reach it is counted";
  }
}

}  // namespace
}  // namespace travia

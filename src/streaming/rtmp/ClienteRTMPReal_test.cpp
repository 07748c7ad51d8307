// The client against real servers: nginx with the RTMP module, ffmpeg's own
// listener, and stunnel in front of nginx for RTMPS. Each test starts and
// stops its servers on free loopback ports.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/queues/ColaPrincipal.h"
#include "streaming/rtmp/ClienteRTMP.h"
#include "testing/Esperar.h"
#include "testing/ProcesoHijo.h"
#include "testing/net/ServidorDeUnSaludo.h"
#include "testing/rtmp/ComprobacionesRTMP.h"
#include "testing/rtmp/MediosPrueba.h"
#include "testing/rtmp/ProxyTCP.h"
#include "testing/rtmp/ServiciosRTMP.h"
#include "testing/rtmp/ServidorRTMPFalso.h"

namespace travia {
namespace {

using namespace std::chrono_literals;

// Media handed over at its pace, round after round, until detener or the end of the scope, as from an encoder
// that knows nothing of the network.
class ProductorSinFin {
 public:
  ProductorSinFin(ClienteRTMP& c, const pruebas::MediosPrueba& m)
      : hilo_([this, &c, &m] { pruebas::entregarSinFin(c, m, [this] { return parar_.load(); }); }) {}
  ~ProductorSinFin() { detener(); }
  void detener() {
    parar_ = true;
    if (hilo_.joinable()) hilo_.join();
  }

 private:
  std::atomic<bool> parar_ = false;
  std::thread hilo_;
};

bool terminarYEsperar(ClienteRTMP& c) {
  std::promise<void> fin;
  c.terminar([&] { fin.set_value(); });
  return fin.get_future().wait_for(60s) == std::future_status::ready;
}

// A clip of 640x360 at 30 fps and 1.5 Mbit/s with how many video frames it gives, for nginx recording what
// it gets through a relay that can stall (a publication after a reconnection goes on in the same file).
struct DestinoTrasRelevo {
  pruebas::MediosPrueba clip;
  long videos = 0;
  std::unique_ptr<pruebas::ServidorNginxRTMP> nginx;
  std::unique_ptr<pruebas::ProxyTCP> relevo;
};
std::expected<DestinoTrasRelevo, std::string> destinoTrasRelevo(const std::filesystem::path& carpeta, double segundos) {
  auto clip = pruebas::MediosPrueba::generar(carpeta, segundos, 640, 360, 30, 1500);
  if (!clip) return std::unexpected(clip.error());
  auto nginx = pruebas::ServidorNginxRTMP::iniciarGrabando(true);
  if (!nginx) return std::unexpected(nginx.error());
  const auto videos =
      std::ranges::count_if(clip->paquetes, [](const Paquete& p) { return p.tipo == Paquete::Tipo::video; });
  auto relevo = std::make_unique<pruebas::ProxyTCP>((*nginx)->puerto());
  return DestinoTrasRelevo{std::move(*clip), static_cast<long>(videos), std::move(*nginx), std::move(relevo)};
}

// The video frames in a file, as ffprobe reads them; -1 when it cannot.
long videosEn(const std::filesystem::path& archivo) {
  const auto l = pruebas::lineas(pruebas::probar({"-v", "error", "-select_streams", "v", "-count_packets",
                                                  "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0"},
                                                 archivo.string()));
  return l.empty() ? -1L : std::stol(l[0]);
}

TEST(ClienteRTMPReal, PublicaEnNginxSeReproduceYLaClaveEsUnica) {
  const auto& m = pruebas::MediosPrueba::clipComun();
  auto nginx = pruebas::ServidorNginxRTMP::iniciar();
  ASSERT_TRUE(nginx) << nginx.error();
  auto& n = **nginx;
  pruebas::CarpetaTemporal tmp("travia-pull");
  const auto tirado = tmp.ruta() / "tirado.flv";

  auto c = ClienteRTMP::crear(n.url("clave1"), "", "nginx");
  c->empezar(m.video, m.audio);
  ASSERT_TRUE(pruebas::esperarQue([&] { return c->estado() == EstadoClienteRTMP::transmitiendo(); }))
      << c->estado().descripcion();

  // The player joins before the first frame so it sees the stream from its start.
  pruebas::OpcionesProceso o;
  o.argumentos = {"ffmpeg", "-nostdin", "-loglevel", "error", "-rw_timeout", "30000000", "-i", n.url("clave1"),
                  "-t", "4", "-c", "copy", "-y", tirado.string()};
  auto tirador = pruebas::ProcesoHijo::lanzar(o);
  ASSERT_TRUE(tirador) << tirador.error();
  ASSERT_TRUE(pruebas::esperarQue([&] { return n.registro().find("play: name='clave1'") != std::string::npos; }));

  // A second publisher on the same key is told the key is taken.
  auto segundo = ClienteRTMP::crear(n.url("clave1"), "", "segundo");
  segundo->empezar(m.video, m.audio);
  ASSERT_TRUE(pruebas::esperarQue([&] { return segundo->estado().esError(); }));
  EXPECT_EQ(segundo->estado().descripcion(), "Clave de transmisión incorrecta o ya está en uso");

  // The clip runs at about 1.5 Mbit/s; the once-a-second figures must see it. Any one second may be
  // short on a loaded machine, so the best one counts.
  double mejorKbps = 0;
  pruebas::entregarAlRitmo(
      *c, m, 1.0,
      [&] {
        mejorKbps = std::max(mejorKbps, c->estadisticas().kbps);
        return false;
      },
      false);
  const auto s = c->estadisticas();
  EXPECT_GT(s.fotogramasEnviados, 120);
  EXPECT_EQ(s.fotogramasPerdidos, 0);
  EXPECT_GT(std::max(mejorKbps, s.kbps), 500);
  EXPECT_GT(s.segundosTransmitiendo, 3.0);
  EXPECT_GT(s.bytesEnviados, 500000);
  ASSERT_TRUE(terminarYEsperar(*c));
  EXPECT_EQ(c->estado(), EstadoClienteRTMP::desconectado());
  ASSERT_TRUE(tirador->esperar(60s).has_value());
  pruebas::comprobarReproducible(tirado, 640, 360, 3.5);
}

TEST(ClienteRTMPReal, NginxCaeYVuelveConUnaReconexion) {
  const auto& m = pruebas::MediosPrueba::clipComun();
  auto nginx = pruebas::ServidorNginxRTMP::iniciar();
  ASSERT_TRUE(nginx) << nginx.error();
  auto& n = **nginx;
  OpcionesClienteRTMP op;
  op.segundosEntreReintentos = 0.3;
  op.segundosLimiteConexion = 3;
  auto c = ClienteRTMP::crear(n.url("vuelve"), "", "nginx", op);
  std::atomic<bool> parar = false;
  // Media keeps coming the whole time, as from an encoder that knows nothing of the network.
  std::thread productor([&] {
    pruebas::entregarAlRitmo(*c, m, 1.0, [&] { return parar.load(); });
    while (!parar) {
      pruebas::entregarAlRitmo(
          *c, m, 0.0 + 1.0, [&] { return parar.load(); }, false);
    }
  });
  ASSERT_TRUE(pruebas::esperarQue([&] { return c->estado() == EstadoClienteRTMP::transmitiendo(); }));
  n.detener();
  ASSERT_TRUE(pruebas::esperarQue([&] { return c->estado().caso() == EstadoClienteRTMP::Caso::reconectando; }));
  EXPECT_EQ(c->estado().intento(), 1);
  ASSERT_TRUE(n.reiniciar());
  ASSERT_TRUE(pruebas::esperarQue([&] { return c->estado() == EstadoClienteRTMP::transmitiendo(); }));
  EXPECT_EQ(c->estadisticas().reconexiones, 1);
  parar = true;
  productor.join();
  ASSERT_TRUE(terminarYEsperar(*c));
}

// Catches a server that takes each publication and drops it soon after (here nginx, at a frame longer than it
// admits) left behind a bare «Reconectando (intento 1 de 20)…» for the whole show: the counter stays at 1, as
// each publication went through, so each redial says why the connection ended and, once it keeps happening,
// that the server cuts what it accepted and how many times in a row.
TEST(ClienteRTMPReal, UnServidorQueCortaCadaPublicacionDiceQueLaCortaYPorQue) {
  const auto& m = pruebas::MediosPrueba::clipComun();
  auto nginx = pruebas::ServidorNginxRTMP::iniciarConMensajeMaximo(8000);  // the clip's key frames are longer
  ASSERT_TRUE(nginx) << nginx.error();
  auto& n = **nginx;
  OpcionesClienteRTMP op;
  op.segundosEntreReintentos = 0.3;
  auto c = ClienteRTMP::crear(n.url("grande"), "", "grande", op);
  // The status bar's text of each redial, once each.
  std::mutex cerrojo;
  std::vector<std::string> redials;
  plataforma::ColaPrincipal::sync([&] {
    c->alCambiar([&](const EstadisticasClienteRTMP& e) {
      if (e.estado.caso() != EstadoClienteRTMP::Caso::reconectando) return;
      std::lock_guard l(cerrojo);
      if (redials.empty() || redials.back() != e.descripcion()) redials.push_back(e.descripcion());
    });
  });
  c->empezar(m.video, m.audio);
  ProductorSinFin productor(*c, m);
  auto vistos = [&] {
    std::lock_guard l(cerrojo);
    return redials;
  };
  EXPECT_TRUE(pruebas::esperarQue([&] { return vistos().size() >= 3; }, 60s)) << c->estadisticas().descripcion();
  plataforma::ColaPrincipal::sync([&] { c->alCambiar(nullptr); });
  ASSERT_NE(n.registro().find("too big message"), std::string::npos) << "the server refused a frame";
  const auto r = vistos();
  ASSERT_GE(r.size(), 3u) << fmt::format("{}", fmt::join(r, " | "));
  // Dropped with frames still unread, the server's system resets the connection; a send that meets the reset
  // after it was told sees a closed connection.
  const std::string redial = ". Reconectando (intento 1 de 20)…";
  const std::vector<std::string> causas = {
      "El servidor cerró la conexión",
      "Se perdió la conexión con el servidor: el servidor o la red la cortó de golpe",
  };
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(r[i]);
    const std::string corta = fmt::format(
        "El servidor acepta la transmisión y la corta poco después ({} veces "
        "seguidas). La última vez: ",
        i + 1);
    const bool conCausa = std::ranges::any_of(
        causas, [&](const std::string& causa) { return r[i] == (i == 0 ? causa : corta + causa) + redial; });
    EXPECT_TRUE(conCausa);
  }
}

// Catches a client that, once its server stopped acknowledging, waits on TCP's own retransmissions (backed
// off to minutes after an outage) and never dials again: past the bound the connection is given up, the
// server is tried again every retry period, and once it answers the stream is on air within one.
TEST(ClienteRTMPReal, UnServidorQueDejaDeResponderSeDejaYSeVuelveAMarcar) {
  const auto& m = pruebas::MediosPrueba::clipComun();
  auto nginx = pruebas::ServidorNginxRTMP::iniciar();
  ASSERT_TRUE(nginx) << nginx.error();
  auto& n = **nginx;
  OpcionesClienteRTMP op;
  op.segundosSinAcuseMaximos = 8;
  op.segundosEntreReintentos = 3;
  op.segundosLimiteConexion = 3;
  auto c = ClienteRTMP::crear(n.url("detenido"), "", "detenido", op);
  c->empezar(m.video, m.audio);
  ProductorSinFin productor(*c, m);
  ASSERT_TRUE(pruebas::esperarQue([&] { return c->estadisticas().fotogramasEnviados > 30; }))
      << c->estado().descripcion();

  // Stopped, the server's system still holds the connection open and acknowledges nothing more.
  n.pausar();
  const auto parada = std::chrono::steady_clock::now();
  // How long the stopped server's system goes on taking data depends on how far it grew its buffers, so the
  // bound is checked against the silence the client measured, at most a second's tick late.
  bool conDificultades = false;
  double silencio = 0;
  ASSERT_TRUE(pruebas::esperarQue(
      [&] {
        const auto e = c->estadisticas();
        conDificultades = conDificultades || e.conDificultades();
        if (e.estado == EstadoClienteRTMP::transmitiendo()) silencio = std::max(silencio, e.segundosSinAcuse);
        return e.estado.caso() == EstadoClienteRTMP::Caso::reconectando;
      },
      60s))
      << c->estadisticas().descripcion();
  const auto dejada = std::chrono::steady_clock::now() - parada;
  EXPECT_TRUE(conDificultades) << "struggling is shown before the connection is given up";
  EXPECT_GE(dejada, 8s) << "a stall shorter than the bound keeps its connection";
  EXPECT_GE(silencio, 8 - 1.5);
  EXPECT_LT(silencio, 8 + 1.5) << "given up as the bound passes";
  EXPECT_EQ(c->estado().intento(), 1);
  // A redial that finds the server still silent fails in its time and is tried again.
  ASSERT_TRUE(pruebas::esperarQue([&] { return c->estado().intento() >= 2; }, 30s)) << c->estado().descripcion();

  n.reanudar();
  const auto respuesta = std::chrono::steady_clock::now();
  ASSERT_TRUE(pruebas::esperarQue([&] { return c->estado() == EstadoClienteRTMP::transmitiendo(); }, 30s))
      << c->estado().descripcion();
  const auto vuelta = std::chrono::steady_clock::now() - respuesta;
  EXPECT_LE(vuelta, 3s + 2s) << "on air again within one retry period";
  const auto s = c->estadisticas();
  std::printf("detenido: dejada a %.1f s de la parada; en el aire %.1f s después de responder; %d perdidos\n",
              std::chrono::duration<double>(dejada).count(), std::chrono::duration<double>(vuelta).count(),
              s.fotogramasPerdidos);
  EXPECT_EQ(s.reconexiones, 1);
  ASSERT_TRUE(
      pruebas::esperarQue([&] { return c->estadisticas().fotogramasEnviados > s.fotogramasEnviados + 30; }, 30s))
      << "the stream goes on";
  EXPECT_GT(s.fotogramasPerdidos, 8 * 30 / 2) << "what the silence and the redial cost is counted";
  productor.detener();
  ASSERT_TRUE(terminarYEsperar(*c));
}

TEST(ClienteRTMPReal, ElListenerDeFfmpegRecibeUnArchivoReproducible) {
  const auto& m = pruebas::MediosPrueba::clipComun();
  pruebas::CarpetaTemporal tmp("travia-listen");
  const auto salida = tmp.ruta() / "recibido.flv";
  // A loaded machine (CI runs tests side by side) can take many seconds to start ffmpeg, and the free
  // port it was given can be taken meanwhile by another test's connection; ffmpeg then exits, and the
  // next port is tried.
  std::uint16_t puerto = 0;
  std::optional<pruebas::ProcesoHijo> oyente;
  pruebas::OpcionesProceso o;
  o.salida = tmp.ruta() / "ffmpeg.log";
  for (int intento = 0; intento < 3 && !oyente; ++intento) {
    puerto = pruebas::puertoLibre();
    o.argumentos = {"ffmpeg", "-nostdin", "-loglevel", "error", "-listen", "1", "-timeout", "60",
                    "-i", fmt::format("rtmp://127.0.0.1:{}/live/x", puerto), "-c", "copy", "-y", salida.string()};
    auto lanzado = pruebas::ProcesoHijo::lanzar(o);
    ASSERT_TRUE(lanzado) << lanzado.error();
    if (pruebas::esperarEscucha(puerto, 60s, &*lanzado)) oyente.emplace(std::move(*lanzado));
  }
  ASSERT_TRUE(oyente) << "ffmpeg no escucha";
  auto c = ClienteRTMP::crear(fmt::format("rtmp://127.0.0.1:{}/live", puerto), "x", "listener");
  c->empezar(m.video, m.audio);
  ASSERT_TRUE(pruebas::esperarQue([&] { return c->estado() == EstadoClienteRTMP::transmitiendo(); }))
      << c->estado().descripcion();
  pruebas::entregarAlRitmo(*c, m, 2.0, nullptr, false);
  EXPECT_EQ(c->estadisticas().fotogramasPerdidos, 0);
  ASSERT_TRUE(terminarYEsperar(*c));
  const auto fin = oyente->esperar(30s);
  std::ifstream registro(tmp.ruta() / "ffmpeg.log");
  const std::string textoRegistro((std::istreambuf_iterator<char>(registro)), std::istreambuf_iterator<char>());
  ASSERT_EQ(fin, 0) << textoRegistro;
  pruebas::comprobarReproducible(salida, 640, 360, 4.0);
}

// Catches a refusal told as another cause (each needs another remedy), a handshake that ran out of time or
// that the server ended told as a server without TLS, and a refusal OpenSSL gave no account of told as the
// bare word "TLS".
TEST(ClienteRTMPReal, RtmpsVerificaCertificadoYNombre) {
  const auto& m = pruebas::MediosPrueba::clipComun();
  pruebas::CarpetaTemporal tmp("travia-ca");
  auto ca = pruebas::AutoridadPruebaTLS::crear(tmp.ruta());
  ASSERT_TRUE(ca) << ca.error();
  auto nginx = pruebas::ServidorNginxRTMP::iniciar();
  ASSERT_TRUE(nginx) << nginx.error();
  const auto destino = (*nginx)->puerto();
  auto bueno = pruebas::TunelTLS::iniciar(destino, ca->certificado, ca->clave);
  auto otroNombre = pruebas::TunelTLS::iniciar(destino, ca->certificadoOtroNombre, ca->claveOtroNombre);
  auto autofirmado = pruebas::TunelTLS::iniciar(destino, ca->certificadoAutofirmado, ca->claveAutofirmada);
  ASSERT_TRUE(bueno && otroNombre && autofirmado);

  // Each refusal reads as its own cause: the operator's remedy differs for each.
  const std::string noConfiable =
      "No se pudo establecer la conexión segura (TLS): el certificado del servidor no es de confianza (autofirmado "
      "o de una autoridad que este equipo no conoce)";
  const std::string otroNombreTexto =
      "No se pudo establecer la conexión segura (TLS): el certificado del servidor no es para la dirección escrita";
  const std::string sinTls =
      "No se pudo establecer la conexión segura (TLS): el servidor no usa TLS en ese puerto (prueba con rtmp:// o "
      "con el puerto de RTMPS)";
  // A handshake that runs out of time or that the server ends says nothing of what the server speaks: never
  // the advice to send the key without TLS.
  const std::string tiempoAgotado =
      "No se pudo establecer la conexión segura (TLS): el servidor no la completó a tiempo";
  const std::string cerrada =
      "No se pudo establecer la conexión segura (TLS): el servidor cerró la conexión durante el saludo";
  const std::string sinMotivo = "No se pudo establecer la conexión segura (TLS) con el servidor";
  pruebas::ServidorDeUnSaludo web("HTTP/1.1 400 Bad Request\r\n\r\n");
  pruebas::ServidorDeUnSaludo cierra("");
  pruebas::ServidorDeUnSaludo reiniciaAlAceptar("", true, true);
  pruebas::ServidorDeUnSaludo alerta(std::string("\x15\x03\x03\x00\x02\x01\x00", 7));  // a TLS alert with no reason
  pruebas::ServidorRTMPFalso mudo(pruebas::ServidorRTMPFalso::guionNormal(),
                                  pruebas::ServidorRTMPFalso::Saludo::ninguno);
  struct Caso {
    const char* nombre;
    std::string host;
    std::uint16_t puerto;
    std::filesystem::path confianza;
    std::string esperado;  // empty: on air
  };
  const Caso casos[] = {
      {"CA de confianza, dirección IP", "127.0.0.1", (*bueno)->puerto(), ca->ca, ""},
      {"CA de confianza, nombre con SNI", "localhost", (*bueno)->puerto(), ca->ca, ""},
      {"certificado para otra dirección", "127.0.0.1", (*otroNombre)->puerto(), ca->ca, otroNombreTexto},
      {"certificado para otro nombre", "localhost", (*otroNombre)->puerto(), ca->ca, otroNombreTexto},
      {"autofirmado", "127.0.0.1", (*autofirmado)->puerto(), ca->ca, noConfiable},
      {"CA que el sistema no conoce", "127.0.0.1", (*bueno)->puerto(), ca->certificadoAutofirmado, noConfiable},
      {"rtmps a un servidor que contesta sin TLS", "127.0.0.1", web.puerto(), ca->ca, sinTls},
      // nginx waits for a whole RTMP hello, which ours is not: it stays as silent as the listener below.
      {"rtmps al puerto RTMP de nginx", "127.0.0.1", destino, ca->ca, tiempoAgotado},
      {"rtmps a un servidor que acepta y calla", "127.0.0.1", mudo.puerto(), ca->ca, tiempoAgotado},
      {"rtmps a un servidor que cierra durante el saludo", "127.0.0.1", cierra.puerto(), ca->ca, cerrada},
      // Told before as a closed port: the reset met the hello on its way out.
      {"rtmps a un servidor que reinicia al aceptar", "127.0.0.1", reiniciaAlAceptar.puerto(), ca->ca, cerrada},
      {"rtmps a un servidor que cierra con una alerta sin motivo", "127.0.0.1", alerta.puerto(), ca->ca, sinMotivo},
  };
  OpcionesClienteRTMP op;
  op.segundosLimiteConexion = 2;
  int n = 0;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    pruebas::ConfianzaTLS confianza(caso.confianza);
    auto c = ClienteRTMP::crear(fmt::format("rtmps://{}:{}/live", caso.host, caso.puerto), fmt::format("s{}", n++),
                                "rtmps", op);
    c->empezar(m.video, m.audio);
    ASSERT_TRUE(pruebas::esperarQue([&] {
      const auto e = c->estado();
      return e.esError() || e == EstadoClienteRTMP::transmitiendo();
    }));
    EXPECT_EQ(c->estado().esError() ? c->estado().descripcion() : "", caso.esperado);
    ASSERT_TRUE(terminarYEsperar(*c));
  }
}

// A destination whose packets go unacknowledged for 8 s of a 14 s clip (a relay that stops reading, as a
// firewall dropping them would) while the connection stays up: the client shows it struggling, sheds what
// it cannot send in time and counts it lost, and what the server got is exactly what was not lost. (A
// player pulling from nginx may miss a little more: nginx sheds frames of the burst that follows the stall
// from its players' queues, which no publisher can see.)
TEST(ClienteRTMPReal, DestinoBloqueadoCuentaPerdidoLoQueElServidorNoRecibe) {
  pruebas::CarpetaTemporal tmp("travia-bloqueado");
  auto destino = destinoTrasRelevo(tmp.ruta(), 14);
  ASSERT_TRUE(destino) << destino.error();
  auto& [clip, dados, nginx, proxy] = *destino;
  auto& n = *nginx;
  const auto tirado = tmp.ruta() / "tirado.flv";

  auto c = ClienteRTMP::crear(fmt::format("rtmp://127.0.0.1:{}/live/bloqueado", proxy->puerto()), "", "bloqueado");
  c->empezar(clip.video, clip.audio);
  ASSERT_TRUE(pruebas::esperarQue([&] { return c->estado() == EstadoClienteRTMP::transmitiendo(); }))
      << c->estado().descripcion();
  pruebas::OpcionesProceso o;
  o.argumentos = {"ffmpeg",           "-nostdin", "-loglevel", "error", "-rw_timeout", "30000000", "-i",
                  n.url("bloqueado"), "-c",       "copy",      "-f",    "flv",         "-y",       tirado.string()};
  auto tirador = pruebas::ProcesoHijo::lanzar(o);
  ASSERT_TRUE(tirador) << tirador.error();
  ASSERT_TRUE(pruebas::esperarQue([&] { return n.registro().find("play: name='bloqueado'") != std::string::npos; }));

  std::thread corte([&] {
    std::this_thread::sleep_for(3s);
    proxy->pausar();
    std::this_thread::sleep_for(8s);
    proxy->reanudar();
  });
  bool conDificultades = false;
  pruebas::entregarAlRitmo(
      *c, clip, 1.0,
      [&] {
        conDificultades = conDificultades || c->estadisticas().conDificultades();
        return false;
      },
      false);
  corte.join();
  ASSERT_TRUE(terminarYEsperar(*c));
  const auto s = c->estadisticas();
  // The player has all there is once the server has nothing more for it; then it is told to finish the file.
  std::this_thread::sleep_for(2s);
  tirador->terminar(30s);
  const long grabados = videosEn(n.grabacion("bloqueado"));
  const long reproducidos = videosEn(tirado);
  std::printf(
      "bloqueado: %ld fotogramas dados, %d enviados, %d perdidos; el servidor recibió %ld, el reproductor %ld\n", dados,
      s.fotogramasEnviados, s.fotogramasPerdidos, grabados, reproducidos);
  EXPECT_TRUE(conDificultades);
  EXPECT_GT(s.fotogramasPerdidos, 30) << "several seconds of media could not go out in time";
  EXPECT_EQ(s.fotogramasEnviados + s.fotogramasPerdidos, dados);
  EXPECT_EQ(grabados, s.fotogramasEnviados);
  EXPECT_GT(reproducidos, 0);
  EXPECT_LE(reproducidos, grabados);
}

// The counts around a network outage, against what a real server recorded: nginx behind a relay that stops
// forwarding for a few seconds, long enough for the connection to be given up and dialled again. Slow: it
// runs once, through its own ctest entry (label "lento"), which sets TRAVIA_EXTREMO.
// Catches frames counted sent as the system took them rather than once the server had them, and frames on
// their way counted lost as their connection was given up: around an outage that ends in a reconnection,
// what the system held on the connection given up never arrived, and what the server's system had already
// acknowledged did.
TEST(ClienteRTMPCorte, EnviadosYPerdidosSonLoQueElServidorGrabo) {
  if (!std::getenv("TRAVIA_EXTREMO")) GTEST_SKIP() << "se ejecuta en su propia entrada de ctest (etiqueta lento)";
  pruebas::CarpetaTemporal tmp("travia-corte");
  auto destino = destinoTrasRelevo(tmp.ruta(), 14);
  ASSERT_TRUE(destino) << destino.error();
  auto& [clip, dados, nginx, proxy] = *destino;
  auto& n = *nginx;

  OpcionesClienteRTMP op;
  op.segundosSinAcuseMaximos = 3;
  op.segundosEntreReintentos = 1;
  op.segundosLimiteConexion = 3;
  auto c = ClienteRTMP::crear(fmt::format("rtmp://127.0.0.1:{}/live/corte", proxy->puerto()), "", "corte", op);
  c->empezar(clip.video, clip.audio);
  ASSERT_TRUE(pruebas::esperarQue([&] { return c->estado() == EstadoClienteRTMP::transmitiendo(); }))
      << c->estado().descripcion();

  // The outage starts 3 s into the clip and ends once the connection has been given up and 9 s are out.
  std::size_t siguiente = 0;
  bool cortado = false, dejada = false, repuesto = false;
  pruebas::entregarAlRitmo(
      *c, clip, 1.0,
      [&] {
        const double t = clip.paquetes[std::min(siguiente++, clip.paquetes.size() - 1)].dts;
        if (!cortado && t >= 3) {
          proxy->pausar();
          cortado = true;
        }
        dejada = dejada || c->estado().caso() == EstadoClienteRTMP::Caso::reconectando;
        if (cortado && !repuesto && dejada && t >= 9) {
          proxy->reanudar();
          repuesto = true;
        }
        return false;
      },
      false);
  if (!repuesto) proxy->reanudar();
  std::promise<void> fin;
  c->terminar([&] { fin.set_value(); });
  ASSERT_EQ(fin.get_future().wait_for(60s), std::future_status::ready);
  const auto s = c->estadisticas();
  // nginx has written what it read once it has seen the last publisher go; the one given up went long before.
  ASSERT_TRUE(pruebas::esperarQue([&] { return n.registro().find("deleteStream") != std::string::npos; }))
      << n.registro();
  const long grabados = videosEn(n.grabacion("corte"));
  std::printf("corte: %ld fotogramas dados, %d enviados, %d perdidos (%d esperando la clave); el servidor grabó %ld\n",
              dados, s.fotogramasEnviados, s.fotogramasPerdidos, s.perdidosEsperandoClave, grabados);
  EXPECT_TRUE(dejada) << "the outage outlasted the silence bound";
  EXPECT_EQ(s.reconexiones, 1);
  EXPECT_GT(s.fotogramasPerdidos, 30) << "seconds of media could not go out";
  EXPECT_EQ(s.fotogramasEnviados + s.fotogramasPerdidos, dados) << "every frame is sent or lost";
  // A frame the server's system holds only in part is one nginx cannot record yet: one at most.
  EXPECT_LE(std::labs(s.fotogramasEnviados - grabados), 1L);
  EXPECT_LE(std::labs(s.fotogramasPerdidos - (dados - grabados)), 1L);
}

}  // namespace
}  // namespace travia

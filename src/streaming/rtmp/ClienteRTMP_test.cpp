#include "streaming/rtmp/ClienteRTMP.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <random>
#include <thread>

#include "platform/queues/ColaPrincipal.h"
#include "streaming/rtmp/ComandosServidorRTMP.h"
#include "testing/rtmp/ServidorRTMPFalso.h"

namespace travia {
namespace {

using namespace std::chrono_literals;

// Bounds a wait for something that happens in milliseconds on an idle machine; generous, because CI
// machines run many test processes at once and a bound that is hit is a failure.
constexpr auto kEspera = 30s;
using pruebas::ServidorRTMPFalso;
using Sesion = ServidorRTMPFalso::Sesion;

ConfigVideoCodificada videoPrueba(int kbps = 1000) { return {1280, 720, 30, kbps, {0x01, 0x64, 0x00, 0x1F}}; }
ConfigAudioCodificada audioPrueba() { return {48000, 2, 128, {0x11, 0x90}}; }

Paquete video(double dts, bool clave, std::size_t tamano = 100, double pts = -1) {
  return {Paquete::Tipo::video, Bytes(tamano, clave ? 0x65 : 0x41), pts < 0 ? dts : pts, dts, clave};
}
Paquete audio(double t) { return {Paquete::Tipo::audio, Bytes(20, 0x21), t, t, true}; }

std::string direccion(const ServidorRTMPFalso& s) { return "rtmp://127.0.0.1:" + std::to_string(s.puerto()) + "/live"; }

bool esperarEstado(const ServidorRTMPFalso& s, const ClienteRTMP& c, EstadoClienteRTMP::Caso caso,
                   std::chrono::milliseconds limite = kEspera) {
  return s.esperar([&] { return c.estado().caso() == caso; }, limite);
}

std::vector<MensajeRTMP> deTipo(const std::vector<MensajeRTMP>& ms, std::uint8_t tipo) {
  std::vector<MensajeRTMP> r;
  for (const auto& m : ms) {
    if (m.tipo == tipo) r.push_back(m);
  }
  return r;
}

std::string nombreComando(const std::vector<ValorAMF0>& v) { return v.empty() ? "" : v[0].cadena().value_or(""); }

// The whole conversation of one clean stream, byte for byte where the wire fixes it. The encoder is asked for
// a key frame once, as the publication begins, and a frame that goes by before it comes is missing from a
// stream on air.
TEST(ClienteRTMP, ConversacionCompletaDePublicacion) {
  ServidorRTMPFalso servidor(ServidorRTMPFalso::guionNormal());
  auto c = ClienteRTMP::crear(direccion(servidor), "clave-secreta", "Prueba");
  std::atomic<int> clavesPedidas = 0;
  c->pedirClaveCon([&] { ++clavesPedidas; });
  c->empezar(videoPrueba(), audioPrueba());
  ASSERT_TRUE(esperarEstado(servidor, *c, EstadoClienteRTMP::Caso::transmitiendo));
  EXPECT_EQ(clavesPedidas, 1);
  c->enviar(video(10.0, false));  // before the first key frame: dropped, and counted
  c->enviar(audio(10.0));         // no base yet: dropped
  c->enviar(video(10.5, true, 100, 10.5667));
  c->enviar(audio(10.4996));  // 0.4 ms early: kept at 0
  c->enviar(audio(10.4994));  // 0.6 ms early: dropped
  c->enviar(video(11.5005, false, 50, 11.46));
  std::promise<void> terminado;
  c->terminar([&] { terminado.set_value(); });
  ASSERT_EQ(terminado.get_future().wait_for(kEspera), std::future_status::ready);
  EXPECT_EQ(c->estado(), EstadoClienteRTMP::desconectado());

  const Bytes crudo = servidor.crudo(0);
  ASSERT_GE(crudo.size(), 1537u + 1536u);
  EXPECT_EQ(crudo[0], 0x03);
  EXPECT_EQ(Bytes(crudo.begin() + 5, crudo.begin() + 9), (Bytes{0, 0, 0, 0}));
  // C2 echoes S1 (the fake server's S1 starts with 4 zero time bytes, then its filler).
  Bytes s1(1536, 0);
  {
    std::mt19937 g(7);
    for (std::size_t k = 8; k < 1536; ++k) s1[k] = static_cast<std::uint8_t>(g());
  }
  EXPECT_EQ(Bytes(crudo.begin() + 1537, crudo.begin() + 1537 + 1536), s1);
  const Bytes setChunk = {0x02, 0, 0, 0, 0, 0, 4, 0x01, 0, 0, 0, 0, 0x00, 0x00, 0x10, 0x00};
  EXPECT_EQ(Bytes(crudo.begin() + 3073, crudo.begin() + 3073 + 16), setChunk);

  const auto comandos = servidor.comandos(0);
  const std::vector<std::pair<std::string, double>> esperados = {
      {"connect", 1}, {"releaseStream", 2}, {"FCPublish", 3}, {"createStream", 4},
      {"publish", 5}, {"FCUnpublish", 6},   {"deleteStream", 7}};
  ASSERT_EQ(comandos.size(), esperados.size());
  for (std::size_t i = 0; i < esperados.size(); ++i) {
    SCOPED_TRACE(esperados[i].first);
    EXPECT_EQ(nombreComando(comandos[i]), esperados[i].first);
    EXPECT_EQ(comandos[i][1].numero(), esperados[i].second);
  }
  const auto tc = "rtmp://127.0.0.1:" + std::to_string(servidor.puerto()) + "/live";
  EXPECT_EQ(comandos[0][2], ValorAMF0::deObjeto({{"app", ValorAMF0::deCadena("live")},
                                                 {"type", ValorAMF0::deCadena("nonprivate")},
                                                 {"flashVer", ValorAMF0::deCadena("FMLE/3.0 (compatible; FMSc/1.0)")},
                                                 {"swfUrl", ValorAMF0::deCadena(tc)},
                                                 {"tcUrl", ValorAMF0::deCadena(tc)}}));
  EXPECT_EQ(comandos[4], (std::vector<ValorAMF0>{ValorAMF0::deCadena("publish"), ValorAMF0::deNumero(5),
                                                 ValorAMF0::nulo(), ValorAMF0::deCadena("clave-secreta"),
                                                 ValorAMF0::deCadena("live")}));
  EXPECT_EQ(comandos[6][3], ValorAMF0::deNumero(1));

  const auto ms = servidor.mensajes(0);
  const auto datos = deTipo(ms, MensajeRTMP::tipoDatosAMF0);
  ASSERT_EQ(datos.size(), 1u);
  EXPECT_EQ(datos[0].flujo, 1u);
  const auto meta = LectorAMF0::decodificarTodo(datos[0].datos);
  ASSERT_EQ(meta.size(), 3u);
  EXPECT_EQ(meta[0].cadena(), "@setDataFrame");
  EXPECT_EQ(meta[1].cadena(), "onMetaData");
  const std::vector<std::string> claves = {"duration", "width", "height", "videodatarate", "framerate",
                                           "videocodecid", "audiodatarate", "audiosamplerate", "audiosamplesize",
                                           "stereo", "audiocodecid", "encoder", "filesize"};
  ASSERT_EQ(meta[2].propiedades().size(), claves.size());
  for (std::size_t i = 0; i < claves.size(); ++i) EXPECT_EQ(meta[2].propiedades()[i].clave, claves[i]);
  EXPECT_EQ(*meta[2]["width"], ValorAMF0::deNumero(1280));
  EXPECT_EQ(*meta[2]["stereo"], ValorAMF0::deBooleano(true));
  EXPECT_EQ(*meta[2]["encoder"], ValorAMF0::deCadena("Quelmara Travia"));

  const auto videos = deTipo(ms, MensajeRTMP::tipoVideo);
  const auto audios = deTipo(ms, MensajeRTMP::tipoAudio);
  ASSERT_EQ(videos.size(), 3u);
  EXPECT_EQ(videos[0].datos, (Bytes{0x17, 0x00, 0, 0, 0, 0x01, 0x64, 0x00, 0x1F}));
  EXPECT_EQ(videos[1].marcaTiempo, 0u);
  EXPECT_EQ(Bytes(videos[1].datos.begin(), videos[1].datos.begin() + 5), (Bytes{0x17, 0x01, 0, 0, 0x43}));
  EXPECT_EQ(videos[2].marcaTiempo, 1001u);
  EXPECT_EQ(Bytes(videos[2].datos.begin(), videos[2].datos.begin() + 5), (Bytes{0x27, 0x01, 0xFF, 0xFF, 0xD8}));
  ASSERT_EQ(audios.size(), 2u);
  EXPECT_EQ(audios[0].datos, (Bytes{0xAF, 0x00, 0x11, 0x90}));
  EXPECT_EQ(audios[1].marcaTiempo, 0u);
  for (const auto& v : videos) EXPECT_EQ(v.flujo, 1u);

  const auto s = c->estadisticas();
  EXPECT_EQ(s.fotogramasEnviados, 2);
  EXPECT_EQ(s.fotogramasPerdidos, 1);
  EXPECT_EQ(s.perdidosEsperandoClave, 1) << "told apart: it went by before the key frame the publication asked for";
  EXPECT_FALSE(s.esperandoClave);
  EXPECT_GE(s.bytesEnviados, static_cast<std::int64_t>(1537 + 1536));
  EXPECT_EQ(clavesPedidas, 1);
}

struct CasoError {
  const char* nombre;
  ServidorRTMPFalso::Guion guion;
  ServidorRTMPFalso::Saludo saludo = ServidorRTMPFalso::Saludo::normal;
  Bytes s0s1 = {};
  std::string esperado;
};

std::vector<ValorAMF0> errorCon(double id, std::optional<std::string> descripcion) {
  std::vector<ValorAMF0> v = {ValorAMF0::deCadena("_error"), ValorAMF0::deNumero(id), ValorAMF0::nulo()};
  if (descripcion) v.push_back(ValorAMF0::deObjeto({{"level", ValorAMF0::deCadena("error")},
                                                    {"description", ValorAMF0::deCadena(*descripcion)}}));
  return v;
}

// Wraps the ordinary replies so one command gets a different answer.
ServidorRTMPFalso::Guion alComando(const std::string& nombre, std::function<void(Sesion&, double)> respuesta) {
  return [nombre, respuesta](Sesion& s, const MensajeRTMP& m) {
    const auto v = LectorAMF0::decodificarTodo(m.datos);
    if (m.tipo == MensajeRTMP::tipoComandoAMF0 && nombreComando(v) == nombre) {
      respuesta(s, v[1].numero().value_or(0));
    } else {
      s.responderComoServidor(m);
    }
  };
}

// Sets the largest chunk size, then sends commands of `largo` AMF0 null markers until the client hangs up
// (a blocked write ends when it does).
void inundar(Sesion& s, std::size_t largo) {
  s.enviarMensaje({MensajeRTMP::tipoTamanoChunk, 0, 0, {0x7F, 0xFF, 0xFF, 0xFF}}, 2);
  TroceadorChunksRTMP t;
  t.tamanoChunk = 0x7FFFFFFF;
  const Bytes mensaje = t.trocear({MensajeRTMP::tipoComandoAMF0, 0, 0, Bytes(largo, 0x05)}, 3);
  while (s.enviarCrudo(mensaje)) {}
}

// Every way a first attempt can fail ends in error with its own text, with no retry.
TEST(ClienteRTMP, TextosDeErrorDelPrimerIntento) {
  Bytes s0Malo(1537, 0);
  s0Malo[0] = 6;
  const std::vector<CasoError> casos = {
      {"connect rechazado", alComando("connect", [](Sesion& s, double id) { s.enviarComando(errorCon(id, "Bad app")); }),
       ServidorRTMPFalso::Saludo::normal, {}, "El servidor rechazó la conexión (Bad app)"},
      {"connect con auth", alComando("connect", [](Sesion& s, double id) { s.enviarComando(errorCon(id, "AUTHentication failed")); }),
       ServidorRTMPFalso::Saludo::normal, {}, "Clave de transmisión incorrecta"},
      {"connect sin texto", alComando("connect", [](Sesion& s, double id) { s.enviarComando(errorCon(id, std::nullopt)); }),
       ServidorRTMPFalso::Saludo::normal, {}, "El servidor rechazó la conexión"},
      {"la clave del error no se muestra",
       alComando("connect", [](Sesion& s, double id) { s.enviarComando(errorCon(id, "no stream clave-secreta here")); }),
       ServidorRTMPFalso::Saludo::normal, {}, "El servidor rechazó la conexión (no stream *** here)"},
      {"createStream rechazado", alComando("createStream", [](Sesion& s, double id) { s.enviarComando(errorCon(id, "lleno")); }),
       ServidorRTMPFalso::Saludo::normal, {}, "El servidor no permitió crear el flujo de transmisión (lleno)"},
      {"BadName", alComando("publish", [](Sesion& s, double) { s.responderEstado("NetStream.Publish.BadName", "error"); }),
       ServidorRTMPFalso::Saludo::normal, {}, "Clave de transmisión incorrecta o ya está en uso"},
      {"Denied", alComando("publish", [](Sesion& s, double) { s.responderEstado("NetStream.Publish.Denied", "error"); }),
       ServidorRTMPFalso::Saludo::normal, {}, "Clave de transmisión incorrecta"},
      {"otro error de estado",
       alComando("publish", [](Sesion& s, double) { s.responderEstado("NetStream.Publish.Raro", "error", "algo pasó"); }),
       ServidorRTMPFalso::Saludo::normal, {}, "El servidor reportó un error: algo pasó"},
      {"error de estado sin descripción",
       alComando("publish", [](Sesion& s, double) { s.responderEstado("NetStream.Publish.Raro", "error"); }),
       ServidorRTMPFalso::Saludo::normal, {}, "El servidor reportó un error: NetStream.Publish.Raro"},
      {"close del servidor",
       alComando("publish", [](Sesion& s, double) { s.enviarComando({ValorAMF0::deCadena("close"), ValorAMF0::deNumero(0)}); }),
       ServidorRTMPFalso::Saludo::normal, {}, "El servidor cerró la conexión"},
      {"cierre tras publish", alComando("publish", [](Sesion& s, double) { s.cerrar(); }), ServidorRTMPFalso::Saludo::normal,
       {}, "El servidor rechazó la transmisión: revisa la clave de transmisión"},
      {"cierre antes de publish", alComando("connect", [](Sesion& s, double) { s.cerrar(); }),
       ServidorRTMPFalso::Saludo::normal, {}, "El servidor cerró la conexión antes de transmitir"},
      {"S0 distinto de 3", ServidorRTMPFalso::guionNormal(), ServidorRTMPFalso::Saludo::normal, s0Malo,
       "El servidor no respondió como un servidor RTMP"},
      {"chunks hostiles",
       alComando("connect", [](Sesion& s, double) {
         Bytes b = {0x04, 0, 0, 0, 0, 1, 0, 9, 0, 0, 0, 0};
         b.insert(b.end(), 128, 0);
         s.enviarCrudo(b);
         s.enviarCrudo({0x44, 0, 0, 0, 0, 0, 10, 9});
       }),
       ServidorRTMPFalso::Saludo::normal, {}, "El servidor no respondió como un servidor RTMP"},
      // A hostile server: the largest chunk size, then whole 16 MiB commands of AMF0 nulls, each of which
      // would become millions of values. Refused at the header, long before the deadline.
      {"comandos de 16 MiB", alComando("connect", [](Sesion& s, double) { inundar(s, 0xFFFFFF); }),
       ServidorRTMPFalso::Saludo::normal, {}, "El servidor no respondió como un servidor RTMP"},
      // Just under the bound, without end: each is read with bounded effort, and the deadline still ends it.
      {"comandos sin fin bajo el límite: plazo",
       alComando("connect", [](Sesion& s, double) { inundar(s, ComandosServidorRTMP::largoMaximoMensaje); }),
       ServidorRTMPFalso::Saludo::normal, {}, "No se pudo conectar al servidor (no respondió a tiempo)"},
      // Bytes that keep coming, one at a time, extend nothing: the deadline counts from the attempt's start.
      {"respuesta a goteo: plazo",
       alComando("connect", [](Sesion& s, double id) {
         TroceadorChunksRTMP t;
         s.gotear(t.trocear({MensajeRTMP::tipoComandoAMF0, 0, 0,
                             CodificadorAMF0::codificar({ValorAMF0::deCadena("_result"), ValorAMF0::deNumero(id),
                                                         ValorAMF0::deCadena(std::string(4000, 'x'))})},
                            3),
                  std::chrono::milliseconds(20));
       }),
       ServidorRTMPFalso::Saludo::normal, {}, "No se pudo conectar al servidor (no respondió a tiempo)"},
      {"saludo a goteo: plazo", ServidorRTMPFalso::guionNormal(), ServidorRTMPFalso::Saludo::goteo, {},
       "No se pudo conectar al servidor (no respondió a tiempo)"},
      {"sin saludo: plazo", ServidorRTMPFalso::guionNormal(), ServidorRTMPFalso::Saludo::ninguno, {},
       "No se pudo conectar al servidor (no respondió a tiempo)"},
      {"publish sin respuesta: plazo", alComando("publish", [](Sesion&, double) {}), ServidorRTMPFalso::Saludo::normal, {},
       "El servidor no aceptó la transmisión (revisa la clave de transmisión)"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    // A short limit only where the limit is the case; elsewhere it would race a slow machine's replies.
    OpcionesClienteRTMP o;
    o.segundosLimiteConexion = std::string_view(caso.nombre).ends_with("plazo") ? 1 : 30;
    ServidorRTMPFalso servidor(caso.guion, caso.saludo, caso.s0s1);
    auto c = ClienteRTMP::crear(direccion(servidor), "clave-secreta", "", o);
    c->empezar(videoPrueba(), audioPrueba());
    ASSERT_TRUE(esperarEstado(servidor, *c, EstadoClienteRTMP::Caso::error));
    EXPECT_EQ(c->estado().descripcion(), caso.esperado);
    EXPECT_EQ(servidor.conexiones(), 1) << "a stream that never published is not retried";
  }
}

TEST(ClienteRTMP, ErroresAntesDeConectar) {
  std::uint16_t cerrado;
  {
    ServidorRTMPFalso s(nullptr);
    cerrado = s.puerto();
    s.detener();
  }
  struct Caso {
    std::string servidor, clave, esperado;
  };
  const Caso casos[] = {
      {"http://127.0.0.1/live", "k", "La dirección del servidor no es válida (debe empezar con rtmp:// o rtmps://)"},
      {"rtmp://127.0.0.1/live", "  ", "Falta la clave de transmisión"},
      {"rtmp://127.0.0.1:" + std::to_string(cerrado) + "/live", "k", "No se pudo conectar al servidor"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.servidor);
    auto c = ClienteRTMP::crear(caso.servidor, caso.clave, "x");
    std::promise<EstadisticasClienteRTMP> publicado;
    std::atomic<bool> hecho = false;
    plataforma::ColaPrincipal::sync([&] {
      c->alCambiar([&](const EstadisticasClienteRTMP& e) {
        if (e.estado.esError() && !hecho.exchange(true)) publicado.set_value(e);
      });
    });
    c->empezar(videoPrueba(), audioPrueba());
    auto f = publicado.get_future();
    ASSERT_EQ(f.wait_for(kEspera), std::future_status::ready);
    EXPECT_EQ(f.get().estado.descripcion(), caso.esperado);
    plataforma::ColaPrincipal::sync([&] { EXPECT_EQ(c->estadisticasPublicadas().estado.descripcion(), caso.esperado); });
  }
}

// Failures once on air, with retries off so the text itself shows; a failure
// while draining is a normal end.
TEST(ClienteRTMP, FallosTrasPublicar) {
  struct Caso {
    const char* nombre;
    std::function<void(Sesion&)> accion;
    bool drenando;
    EstadoClienteRTMP esperado;
  };
  const Caso casos[] = {
      {"reset del servidor", [](Sesion& s) { s.cortar(); }, false,
       EstadoClienteRTMP::error("Se perdió la conexión con el servidor: el servidor o la red la cortó de golpe")},
      {"cierre ordenado del servidor", [](Sesion& s) { s.cerrar(); }, false,
       EstadoClienteRTMP::error("El servidor cerró la conexión")},
      {"comando close",
       [](Sesion& s) {
         s.enviarComando({ValorAMF0::deCadena("close"), ValorAMF0::deNumero(0)});
       },
       false, EstadoClienteRTMP::error("El servidor cerró la conexión")},
      {"reset mientras se vacía la cola", [](Sesion& s) { s.cortar(); }, true, EstadoClienteRTMP::desconectado()},
  };
  OpcionesClienteRTMP o;
  o.reconectarAutomaticamente = false;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    ServidorRTMPFalso servidor([&](Sesion& s, const MensajeRTMP& m) {
      s.responderComoServidor(m);
      if (caso.drenando && m.tipo == MensajeRTMP::tipoComandoAMF0 &&
          nombreComando(LectorAMF0::decodificarTodo(m.datos)) == "publish") {
        s.dejarDeLeer();
      }
    });
    auto c = ClienteRTMP::crear(direccion(servidor), "k", "x", o);
    c->empezar(videoPrueba(6000), audioPrueba());
    ASSERT_TRUE(esperarEstado(servidor, *c, EstadoClienteRTMP::Caso::transmitiendo));
    std::promise<void> fin;
    if (caso.drenando) {
      for (int i = 0; i < 400; ++i) c->enviar(video(i / 30.0, i % 60 == 0, 50000));
      c->terminar([&] { fin.set_value(); });
    }
    servidor.enSesion(0, caso.accion);
    ASSERT_TRUE(servidor.esperar([&] {
      const auto e = c->estado();
      return e.esError() || e == EstadoClienteRTMP::desconectado();
    }));
    EXPECT_EQ(c->estado(), caso.esperado);
    if (caso.drenando) {
      EXPECT_EQ(fin.get_future().wait_for(kEspera), std::future_status::ready);
    }
  }
}

// Control messages: ping, peer bandwidth, acknowledgement window, and a server
// whose handshake trickles in one byte at a time.
TEST(ClienteRTMP, MensajesDeControl) {
  ServidorRTMPFalso servidor(
      [](Sesion& s, const MensajeRTMP& m) {
        const auto v = LectorAMF0::decodificarTodo(m.datos);
        if (m.tipo == MensajeRTMP::tipoComandoAMF0 && nombreComando(v) == "connect") {
          s.enviarMensaje({MensajeRTMP::tipoVentanaAcuse, 0, 0, {0, 0, 0x03, 0xE8}}, 2);  // 1000 -> 4096
          s.enviarMensaje({MensajeRTMP::tipoAnchoBandaPar, 0, 0, {0, 0x4C, 0x4B, 0x40, 2}}, 2);
          s.enviarMensaje({MensajeRTMP::tipoAnchoBandaPar, 0, 0, {0, 0x4C, 0x4B, 0x40, 1}}, 2);
          s.enviarMensaje({MensajeRTMP::tipoControlUsuario, 0, 0, {0, 6, 0, 0, 0x12, 0x34}}, 2);
          s.enviarMensaje({MensajeRTMP::tipoDatosAMF0, 0, 0, Bytes(3000, 0)}, 5);  // enough to pass half the window
          s.responderEstado("NetStream.Publish.Start");  // before createStream: ignored
        }
        s.responderComoServidor(m);
      },
      ServidorRTMPFalso::Saludo::unoAUno);
  auto c = ClienteRTMP::crear(direccion(servidor), "k", "x");
  c->empezar(videoPrueba(), audioPrueba());
  ASSERT_TRUE(esperarEstado(servidor, *c, EstadoClienteRTMP::Caso::transmitiendo));
  ASSERT_TRUE(servidor.esperar([&] { return !deTipo(servidor.mensajes(0), MensajeRTMP::tipoAcuse).empty(); }));
  const auto ms = servidor.mensajes(0);
  const auto pong = deTipo(ms, MensajeRTMP::tipoControlUsuario);
  ASSERT_EQ(pong.size(), 1u);
  EXPECT_EQ(pong[0].datos, (Bytes{0, 7, 0, 0, 0x12, 0x34}));
  const auto ventana = deTipo(ms, MensajeRTMP::tipoVentanaAcuse);
  ASSERT_EQ(ventana.size(), 1u) << "the same peer bandwidth twice is echoed once";
  EXPECT_EQ(ventana[0].datos, (Bytes{0, 0x4C, 0x4B, 0x40}));
  const auto acuses = deTipo(ms, MensajeRTMP::tipoAcuse);
  ASSERT_FALSE(acuses.empty());
  const std::uint32_t contados = (std::uint32_t{acuses[0].datos[0]} << 24) | (std::uint32_t{acuses[0].datos[1]} << 16) |
                                 (std::uint32_t{acuses[0].datos[2]} << 8) | acuses[0].datos[3];
  // Only the raised window (1000 -> 4096) makes an acknowledgement due this early.
  EXPECT_GT(contados, 1537u + 1536u);
  EXPECT_EQ(c->estado(), EstadoClienteRTMP::transmitiendo());
}

// After a successful publish a lost server is retried; once back, one reconnection counts.
TEST(ClienteRTMP, ReconexionTrasPublicar) {
  ServidorRTMPFalso servidor(ServidorRTMPFalso::guionNormal());
  OpcionesClienteRTMP o;
  o.segundosEntreReintentos = 0.2;
  auto c = ClienteRTMP::crear(direccion(servidor), "k", "x", o);
  c->empezar(videoPrueba(), audioPrueba());
  ASSERT_TRUE(esperarEstado(servidor, *c, EstadoClienteRTMP::Caso::transmitiendo));
  std::vector<EstadoClienteRTMP> vistos;
  std::mutex m;
  plataforma::ColaPrincipal::sync([&] {
    c->alCambiar([&](const EstadisticasClienteRTMP& e) {
      std::lock_guard l(m);
      if (vistos.empty() || vistos.back() != e.estado) vistos.push_back(e.estado);
    });
  });
  servidor.enSesion(0, [](Sesion& s) { s.cerrar(); });
  ASSERT_TRUE(servidor.esperar([&] { return servidor.conexiones() == 2 && c->estado() == EstadoClienteRTMP::transmitiendo(); }));
  EXPECT_EQ(c->estadisticas().reconexiones, 1);
  plataforma::ColaPrincipal::sync([] {});
  {
    std::lock_guard l(m);
    ASSERT_GE(vistos.size(), 2u);
    EXPECT_EQ(vistos[0], EstadoClienteRTMP::reconectando(1, 20));
    EXPECT_EQ(vistos[0].descripcion(), "Reconectando (intento 1 de 20)…");
    EXPECT_EQ(vistos.back(), EstadoClienteRTMP::transmitiendo());
  }
  // The client outlives the list its callback writes to; taken off on the queue it runs on.
  plataforma::ColaPrincipal::sync([&] { c->alCambiar(nullptr); });

  // With the server gone for good, the retries run out into an error that says so.
  OpcionesClienteRTMP pocas = o;
  pocas.reintentosMaximos = 2;
  pocas.segundosLimiteConexion = 1;
  ServidorRTMPFalso otro(ServidorRTMPFalso::guionNormal());
  auto d = ClienteRTMP::crear(direccion(otro), "k", "y", pocas);
  d->empezar(videoPrueba(), audioPrueba());
  ASSERT_TRUE(esperarEstado(otro, *d, EstadoClienteRTMP::Caso::transmitiendo));
  otro.detener();
  ASSERT_TRUE(esperarEstado(otro, *d, EstadoClienteRTMP::Caso::error));
  EXPECT_EQ(d->estado().descripcion(), "No se pudo reconectar: No se pudo conectar al servidor");
}

// A server that stops reading: the queue grows in media time, waiting inter
// frames are shed and counted, audio and key frames stay.
TEST(ClienteRTMP, CongestionDescartaInterFrames) {
  ServidorRTMPFalso servidor([](Sesion& s, const MensajeRTMP& m) {
    s.responderComoServidor(m);
    if (m.tipo == MensajeRTMP::tipoComandoAMF0 && nombreComando(LectorAMF0::decodificarTodo(m.datos)) == "publish") {
      s.dejarDeLeer();
    }
  });
  auto c = ClienteRTMP::crear(direccion(servidor), "k", "x");
  c->empezar(videoPrueba(1000), audioPrueba());
  ASSERT_TRUE(esperarEstado(servidor, *c, EstadoClienteRTMP::Caso::transmitiendo));
  // 100 KB frames, 30 per media second, pushed faster than real time: the
  // kernel's buffers fill, then the queue's span passes 3 s.
  for (int i = 0; i < 600; ++i) {
    const double t = i / 30.0;
    c->enviar(video(t, i % 60 == 0, 100000));
    c->enviar(audio(t));
  }
  ASSERT_TRUE(servidor.esperar([&] { return c->estadisticas().fotogramasPerdidos > 0; }));
  // Waited for: a client still closing when the process exits races the process's own teardown.
  std::promise<void> fin;
  c->terminar([&] { fin.set_value(); });
  servidor.detener();  // a server that reads nothing would hold the close for its whole drain time
  ASSERT_EQ(fin.get_future().wait_for(kEspera), std::future_status::ready);
}

// Feeds 30 video frames a second in real time (a key frame each second, about 2.4 Mbit/s) with audio beside
// them, from its own thread, as an encoder does.
class Emisor {
 public:
  explicit Emisor(ClienteRTMP& c)
      : hilo_([this, &c] {
          const auto inicio = std::chrono::steady_clock::now();
          for (int i = 0; seguir_; ++i) {
            std::this_thread::sleep_until(inicio + i * std::chrono::microseconds(33333));
            const bool sinConexion = c.estado().caso() != EstadoClienteRTMP::Caso::transmitiendo;
            c.enviar(video(i / 30.0, i % 30 == 0, 10000));
            c.enviar(audio(i / 30.0));
            ++videos_;
            if (sinConexion) ++sinConexion_;
          }
        }) {}
  ~Emisor() { detener(); }
  // Video frames given so far.
  int detener() {
    seguir_ = false;
    if (hilo_.joinable()) hilo_.join();
    return videos_;
  }
  // Video frames given while the client said it was not transmitting.
  int sinConexion() const { return sinConexion_; }

 private:
  std::atomic<bool> seguir_ = true;
  std::atomic<int> videos_ = 0;
  std::atomic<int> sinConexion_ = 0;
  std::thread hilo_;
};

// A client started towards a server whose small receive buffer stops acknowledging soon after it stops reading.
std::shared_ptr<ClienteRTMP> aUnServidorDeBuferPequeno(ServidorRTMPFalso& servidor, OpcionesClienteRTMP o) {
  servidor.limitarRecepcion(32 * 1024);
  auto c = ClienteRTMP::crear(direccion(servidor), "k", "x", o);
  c->empezar(videoPrueba(1000), audioPrueba());
  return c;
}

std::size_t videosRecibidos(const ServidorRTMPFalso& s, int conexion) {
  return deTipo(s.mensajes(conexion), MensajeRTMP::tipoVideo).size() - 1;  // less the sequence header
}

// A server that stops acknowledging, as a blackholed one does, makes its destination struggle within
// seconds while its state still says it transmits, and stops struggling once it reads again. Whatever
// the stall, or a reconnection, throws away counts as lost: what the server got plus what was lost is
// every frame given.
TEST(ClienteRTMP, LoQueNoLlegaSeVeYSeCuentaPerdido) {
  {
    ServidorRTMPFalso servidor(ServidorRTMPFalso::guionNormal());
    servidor.limitarRecepcion(32 * 1024);
    auto c = ClienteRTMP::crear(direccion(servidor), "k", "x");
    c->empezar(videoPrueba(1000), audioPrueba());
    ASSERT_TRUE(esperarEstado(servidor, *c, EstadoClienteRTMP::Caso::transmitiendo));
    Emisor emisor(*c);
    ASSERT_TRUE(servidor.esperar([&] { return c->estadisticas().fotogramasEnviados >= 30; }));
    EXPECT_FALSE(c->estadisticas().conDificultades());
    servidor.enSesion(0, [](Sesion& s) { s.dejarDeLeer(); });
    ASSERT_TRUE(servidor.esperar([&] { return c->estadisticas().conDificultades(); }, 60s));
    const auto atascado = c->estadisticas();
    EXPECT_EQ(atascado.estado, EstadoClienteRTMP::transmitiendo());
    EXPECT_EQ(atascado.descripcion(), "Sin respuesta del servidor desde hace " +
                                          std::to_string(static_cast<int>(atascado.segundosSinAcuse)) + " s");
    EXPECT_GT(atascado.fotogramasPerdidos, 0) << "the queue's media time passed its limit meanwhile";
    servidor.enSesion(0, [](Sesion& s) { s.volverALeer(); });
    ASSERT_TRUE(servidor.esperar([&] { return !c->estadisticas().conDificultades(); }));
    const int dados = emisor.detener();
    std::promise<void> fin;
    c->terminar([&] { fin.set_value(); });
    ASSERT_EQ(fin.get_future().wait_for(kEspera), std::future_status::ready);
    ASSERT_TRUE(servidor.esperar([&] { return nombreComando(servidor.comandos(0).back()) == "deleteStream"; }));
    const auto e = c->estadisticas();
    EXPECT_EQ(static_cast<std::size_t>(e.fotogramasEnviados), videosRecibidos(servidor, 0));
    EXPECT_EQ(videosRecibidos(servidor, 0) + static_cast<std::size_t>(e.fotogramasPerdidos),
              static_cast<std::size_t>(dados));
  }
  {
    // The connection breaks with frames queued and in flight; frames go on arriving while it reconnects.
    ServidorRTMPFalso servidor(ServidorRTMPFalso::guionNormal());
    auto c = aUnServidorDeBuferPequeno(servidor, {.segundosEntreReintentos = 0.5});
    ASSERT_TRUE(esperarEstado(servidor, *c, EstadoClienteRTMP::Caso::transmitiendo));
    Emisor emisor(*c);
    ASSERT_TRUE(servidor.esperar([&] { return c->estadisticas().fotogramasEnviados >= 30; }));
    servidor.enSesion(0, [](Sesion& s) { s.cortar(); });
    ASSERT_TRUE(servidor.esperar([&] { return c->estadisticas().reconexiones == 1; }));
    ASSERT_TRUE(servidor.esperar([&] { return videosRecibidos(servidor, 1) >= 30; }));
    const int dados = emisor.detener();
    std::promise<void> fin;
    c->terminar([&] { fin.set_value(); });
    ASSERT_EQ(fin.get_future().wait_for(kEspera), std::future_status::ready);
    ASSERT_TRUE(servidor.esperar([&] { return nombreComando(servidor.comandos(1).back()) == "deleteStream"; }));
    const auto e = c->estadisticas();
    const auto recibidos = videosRecibidos(servidor, 0) + videosRecibidos(servidor, 1);
    const auto contados = recibidos + static_cast<std::size_t>(e.fotogramasPerdidos);
    // Frames given while the client is reconnecting are lost and counted, never held for the new connection.
    // How many come in the half second between attempts is the scheduler's business on a loaded machine; the
    // one frame in hand as the connection came back may have gone out on it.
    EXPECT_GE(e.fotogramasPerdidos, emisor.sinConexion() - 1) << "frames given while reconnecting";
    // What the server's system had acknowledged when the server cut the connection counts as sent, though
    // this server, dropping it as a crashed one does, never reads it: at most its small receive buffer, a few
    // of these frames.
    EXPECT_LE(contados, static_cast<std::size_t>(dados));
    EXPECT_LE(static_cast<std::size_t>(dados) - contados, 2u * 2 * 131072 / 10000);
  }
}

// Catches a connection given up for its server's silence and closed plainly: with bytes unacknowledged, its
// close waits behind the system's backed-off retries, and a server still holding our old session refuses
// the stream key to the new one. Once the new connection reaches the server, the old one ends with a reset.
TEST(ClienteRTMP, LaConexionDejadaPorSilencioSeReiniciaCuandoLaNuevaLlega) {
  ServidorRTMPFalso servidor(ServidorRTMPFalso::guionNormal());
  auto c = aUnServidorDeBuferPequeno(servidor, {.segundosEntreReintentos = 0.5, .segundosSinAcuseMaximos = 3});
  ASSERT_TRUE(esperarEstado(servidor, *c, EstadoClienteRTMP::Caso::transmitiendo));
  Emisor emisor(*c);
  ASSERT_TRUE(servidor.esperar([&] { return c->estadisticas().fotogramasEnviados >= 30; }));
  servidor.enSesion(0, [](Sesion& s) { s.dejarDeLeer(); });
  ASSERT_TRUE(servidor.esperar([&] { return c->estadisticas().reconexiones == 1; }, 60s));
  EXPECT_EQ(servidor.conexiones(), 2);
  EXPECT_EQ(c->estado(), EstadoClienteRTMP::transmitiendo());
  servidor.enSesion(0, [](Sesion& s) { s.volverALeer(); });
  ASSERT_TRUE(servidor.esperar([&] { return servidor.fin(0) != ServidorRTMPFalso::Fin::abierta; }));
  EXPECT_EQ(servidor.fin(0), ServidorRTMPFalso::Fin::reiniciada);
  EXPECT_EQ(servidor.fin(1), ServidorRTMPFalso::Fin::abierta);
  emisor.detener();
  std::promise<void> fin;
  c->terminar([&] { fin.set_value(); });
  ASSERT_EQ(fin.get_future().wait_for(kEspera), std::future_status::ready);
}

// Termination drains what is queued before the close commands; a queue that
// cannot drain in time is closed anyway.
TEST(ClienteRTMP, TerminarVaciaLaCola) {
  {
    ServidorRTMPFalso servidor(ServidorRTMPFalso::guionNormal());
    auto c = ClienteRTMP::crear(direccion(servidor), "k", "x");
    c->empezar(videoPrueba(6000), audioPrueba());
    ASSERT_TRUE(esperarEstado(servidor, *c, EstadoClienteRTMP::Caso::transmitiendo));
    for (int i = 0; i < 40; ++i) c->enviar(video(i / 30.0, i == 0, 50000));  // 2 MB
    std::promise<void> fin;
    c->terminar([&] { fin.set_value(); });
    ASSERT_EQ(fin.get_future().wait_for(kEspera), std::future_status::ready);
    // The server may still be reading what the kernel holds for it.
    ASSERT_TRUE(servidor.esperar([&] { return nombreComando(servidor.comandos(0).back()) == "deleteStream"; }));
    EXPECT_EQ(deTipo(servidor.mensajes(0), MensajeRTMP::tipoVideo).size(), 41u) << "every queued frame before the close";
    EXPECT_EQ(c->estado(), EstadoClienteRTMP::desconectado());
  }
  {
    ServidorRTMPFalso servidor([](Sesion& s, const MensajeRTMP& m) {
      s.responderComoServidor(m);
      if (m.tipo == MensajeRTMP::tipoComandoAMF0 && nombreComando(LectorAMF0::decodificarTodo(m.datos)) == "publish") {
        s.dejarDeLeer();
      }
    });
    OpcionesClienteRTMP o;
    o.segundosVaciadoAlTerminar = 0.3;
    auto c = ClienteRTMP::crear(direccion(servidor), "k", "x", o);
    c->empezar(videoPrueba(6000), audioPrueba());
    ASSERT_TRUE(esperarEstado(servidor, *c, EstadoClienteRTMP::Caso::transmitiendo));
    for (int i = 0; i < 400; ++i) c->enviar(video(i / 30.0, i % 60 == 0, 50000));  // 20 MB, more than loopback buffers hold
    std::promise<void> fin;
    c->terminar([&] { fin.set_value(); });
    ASSERT_EQ(fin.get_future().wait_for(kEspera), std::future_status::ready);
    EXPECT_EQ(c->estado(), EstadoClienteRTMP::desconectado());
  }
}

TEST(ClienteRTMP, TerminarSinEmpezarODuranteElSaludo) {
  auto nunca = ClienteRTMP::crear("rtmp://127.0.0.1/live", "k", "x");
  std::promise<void> a;
  nunca->terminar([&] { a.set_value(); });
  ASSERT_EQ(a.get_future().wait_for(kEspera), std::future_status::ready);

  ServidorRTMPFalso mudo(ServidorRTMPFalso::guionNormal(), ServidorRTMPFalso::Saludo::ninguno);
  auto c = ClienteRTMP::crear(direccion(mudo), "k", "x");
  c->empezar(videoPrueba(), audioPrueba());
  ASSERT_TRUE(mudo.esperar([&] { return mudo.crudo(0).size() >= 1537; }));
  c->empezar(videoPrueba(9999), audioPrueba());  // ignored while active
  std::promise<void> b;
  c->terminar([&] { b.set_value(); });
  ASSERT_EQ(b.get_future().wait_for(kEspera), std::future_status::ready);
  EXPECT_EQ(c->estado(), EstadoClienteRTMP::desconectado());
  EXPECT_EQ(mudo.crudo(0).size(), 1537u) << "no close command during the handshake";
}

}  // namespace
}  // namespace travia

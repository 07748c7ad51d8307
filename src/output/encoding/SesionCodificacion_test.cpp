#include "output/encoding/SesionCodificacion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <future>
#include <limits>

#include "testing/Esperar.h"
#include "testing/encoding/LienzoFalso.h"
#include "testing/encoding/SalidaGrabada.h"

namespace travia {
namespace {

using pruebas::LienzoFalso;
using pruebas::SalidaGrabada;
using Evento = SalidaGrabada::Evento;

constexpr double kPaqueteAudio = 1024.0 / 48000.0;

struct BancoSesion {
  std::shared_ptr<LienzoFalso> lienzo = LienzoFalso::crear({320, 180, 30});
  std::shared_ptr<SesionCodificacion> sesion;
  int siguienteCuadro = 0;
  int siguienteBloque = 0;

  explicit BancoSesion(std::vector<std::shared_ptr<SalidaCodificada>> salidas) {
    AjustesCodificadorVideo video;
    video.bitrateKbps = 1000;
    auto s = SesionCodificacion::crear(Orientacion::horizontal, lienzo->acceso(), video, 160, std::move(salidas));
    if (!s) throw std::runtime_error(s.error().descripcion());
    sesion = *s;
  }

  // Canvas frames on the session's timeline, each waited for so the encoder's
  // queue never drops one.
  void cuadros(int n) {
    lienzo->emitir(n, sesion->origen(), siguienteCuadro, [this] { sesion->video->vaciar(); });
    siguienteCuadro += n;
  }

  void bloques(int n, double desfase = 0) {
    for (int i = 0; i < n; ++i, ++siguienteBloque) {
      BloqueAudio b;
      b.tiempo = sesion->origen() + desfase + siguienteBloque * kPaqueteAudio;
      b.l.assign(1024, 0.1f);
      b.r.assign(1024, -0.1f);
      sesion->recibirAudio(b);
    }
  }
};

std::size_t contar(const std::vector<Evento>& eventos, Paquete::Tipo tipo) {
  std::size_t n = 0;
  for (const auto& e : eventos) {
    if (const auto* p = std::get_if<Paquete>(&e); p && p->tipo == tipo) ++n;
  }
  return n;
}

// Every output sees empezar before any packet, and its first video packet is a sync sample.
void comprobarArranque(const std::vector<Evento>& eventos, const SesionCodificacion& sesion) {
  ASSERT_FALSE(eventos.empty());
  const auto* empezar = std::get_if<SalidaGrabada::Empezar>(&eventos.front());
  ASSERT_NE(empezar, nullptr) << "the first call is empezar";
  EXPECT_EQ(empezar->video, sesion.configVideo());
  EXPECT_EQ(empezar->audio.asc, (std::vector<std::uint8_t>{0x11, 0x90}));
  for (const auto& e : eventos) {
    if (const auto* p = std::get_if<Paquete>(&e); p && p->tipo == Paquete::Tipo::video) {
      EXPECT_TRUE(p->clave);
      break;
    }
  }
}

TEST(SesionCodificacion, RepartoASalidasQueLleganYSeVan) {
  auto a = std::make_shared<SalidaGrabada>();
  auto b = std::make_shared<SalidaGrabada>();
  BancoSesion banco({a, b});
  EXPECT_FALSE(banco.sesion->vacia());
  EXPECT_EQ(banco.lienzo->suscripciones(), 1u);

  banco.bloques(6);  // before the first video access unit: delivered to nobody
  EXPECT_TRUE(a->eventos().empty());
  banco.cuadros(10);
  banco.bloques(4);
  for (const auto* salida : {a.get(), b.get()}) {
    const auto eventos = salida->eventos();
    comprobarArranque(eventos, *banco.sesion);
    EXPECT_EQ(contar(eventos, Paquete::Tipo::video), 10u);
    EXPECT_EQ(contar(eventos, Paquete::Tipo::audio), 4u) << "audio encoded before the announcement is not kept";
  }

  // Attached late: the last configuration at once, then a key frame soon after.
  auto c = std::make_shared<SalidaGrabada>();
  banco.sesion->agregar(c);
  ASSERT_EQ(c->eventos().size(), 1u);
  banco.cuadros(5);
  comprobarArranque(c->eventos(), *banco.sesion);
  EXPECT_EQ(contar(c->eventos(), Paquete::Tipo::video), 5u);
  EXPECT_EQ(std::get<SalidaGrabada::Empezar>(c->eventos().front()).video,
            std::get<SalidaGrabada::Empezar>(a->eventos().front()).video);

  // quitar removes every attachment of that object and nothing else.
  banco.sesion->agregar(a);
  const auto antesA = a->eventos().size();
  const auto antesB = b->eventos().size();
  banco.sesion->quitar(a);
  banco.sesion->quitar(std::make_shared<SalidaGrabada>());
  banco.cuadros(3);
  EXPECT_EQ(a->eventos().size(), antesA);
  EXPECT_EQ(b->eventos().size(), antesB + 3);
  EXPECT_FALSE(banco.sesion->vacia());

  // A live bitrate change announces nothing.
  banco.sesion->cambiarBitrate(500);
  banco.cuadros(2);
  EXPECT_EQ(banco.sesion->video->config()->bitrateKbps, 500);
  std::size_t empezares = 0;
  for (const auto& e : b->eventos()) empezares += std::holds_alternative<SalidaGrabada::Empezar>(e);
  EXPECT_EQ(empezares, 1u);

  banco.sesion->quitar(b);
  banco.sesion->quitar(c);
  EXPECT_TRUE(banco.sesion->vacia());
  banco.sesion->terminar();
}

// Keeps the key-frame request the session hands over, and whether any call came before it.
class SalidaQuePideClaves : public SalidaGrabada {
 public:
  void pedirClaveCon(std::function<void()> pedir) override {
    antesDeEmpezar = eventos().empty();
    pedirClave = std::move(pedir);
  }
  std::function<void()> pedirClave;
  bool antesDeEmpezar = false;
};

// Catches an output that cannot get a key frame when its stream starts later than the encode: each output,
// given at the start or attached later, gets the request before its first empezar, and asking makes the next
// frame a key frame, off the encoder's grid of 2 s; a request that outlives the session reaches nothing.
TEST(SesionCodificacion, CadaSalidaPuedePedirUnFotogramaClave) {
  auto a = std::make_shared<SalidaQuePideClaves>();
  BancoSesion banco({a});
  ASSERT_TRUE(a->pedirClave);
  EXPECT_TRUE(a->antesDeEmpezar);
  banco.cuadros(10);
  a->pedirClave();
  banco.cuadros(2);
  auto b = std::make_shared<SalidaQuePideClaves>();
  banco.sesion->agregar(b);  // forces one itself
  ASSERT_TRUE(b->pedirClave);
  EXPECT_TRUE(b->antesDeEmpezar);
  banco.cuadros(2);
  b->pedirClave();
  banco.cuadros(3);

  std::vector<long> claves;
  for (const auto& p : a->paquetes(Paquete::Tipo::video)) {
    if (p.clave) claves.push_back(std::lround(p.pts * 30));
  }
  EXPECT_EQ(claves, (std::vector<long>{0, 10, 12, 14}));
  banco.sesion->terminar();
  banco.sesion.reset();
  a->pedirClave();
}

// terminar drains both encoders through the outputs before it returns, and
// leaves the canvas and the outputs alone afterwards.
TEST(SesionCodificacion, TerminarEntregaLaColaYSeDesuscribe) {
  auto a = std::make_shared<SalidaGrabada>();
  BancoSesion banco({a});
  banco.cuadros(8);
  // 1500 samples in flight at the end: the tail is padded and still delivered.
  banco.bloques(5);
  BloqueAudio resto;
  resto.tiempo = banco.sesion->origen() + 5 * kPaqueteAudio;
  resto.l.assign(476, 0.2f);
  resto.r.assign(476, 0.2f);
  banco.sesion->recibirAudio(resto);
  // Submitted without waiting: the last frames are still in the encoder's queue.
  banco.lienzo->emitir(2, banco.sesion->origen(), 8);

  banco.sesion->terminar();
  const auto eventos = a->eventos();
  EXPECT_EQ(contar(eventos, Paquete::Tipo::video) + banco.sesion->video->estadisticas().fotogramasDescartados, 10u);
  EXPECT_EQ(contar(eventos, Paquete::Tipo::audio), 6u) << "5 whole blocks and the padded tail, priming dropped";
  EXPECT_EQ(banco.lienzo->suscripciones(), 0u);
  for (const auto& e : eventos) EXPECT_FALSE(std::holds_alternative<SalidaGrabada::Terminar>(e));

  banco.lienzo->emitir(3, banco.sesion->origen(), 10);
  EXPECT_EQ(a->eventos().size(), eventos.size());
}

// Catches a recording whose sound stops short of its picture: ended while the mixer, a tenth of a second
// behind the canvas, still had the last blocks to hand over. With a wait, terminar takes them; when the feed
// has stopped, it gives up soon and delivers what it had.
TEST(SesionCodificacion, TerminarConEsperaDaElSonidoHastaElFinDeLaImagen) {
  struct Caso {
    const char* nombre;
    bool sigueElSonido;
  };
  for (const Caso c : {Caso{"el mezclador entrega lo que faltaba", true}, Caso{"el mezclador ya no entrega", false}}) {
    SCOPED_TRACE(c.nombre);
    auto a = std::make_shared<SalidaGrabada>();
    BancoSesion banco({a});
    banco.cuadros(30);  // the picture ends at 1 s
    banco.bloques(42);  // the sound fed so far ends at 0.896 s
    auto fin = std::async(std::launch::async, [&] { banco.sesion->terminar(std::chrono::seconds(5)); });
    // Fed once the picture has ended, as the mixer does.
    ASSERT_TRUE(pruebas::esperarQue([&] { return banco.lienzo->suscripciones() == 0; }, std::chrono::seconds(10)));
    if (c.sigueElSonido) banco.bloques(6);
    ASSERT_EQ(fin.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "terminar gave up waiting";
    const auto audio = a->paquetes(Paquete::Tipo::audio);
    ASSERT_FALSE(audio.empty());
    const double finSonido = audio.back().pts + kPaqueteAudio;
    if (c.sigueElSonido) {
      EXPECT_GE(finSonido, 1.0);
      EXPECT_LT(finSonido, 1.0 + 3 * kPaqueteAudio);
    } else {
      EXPECT_NEAR(finSonido, 42 * kPaqueteAudio, 2 * kPaqueteAudio) << "what was fed, nothing invented";
    }
  }
}

TEST(SesionCodificacion, TiemposDesdeElOrigenDeLaSesion) {
  auto a = std::make_shared<SalidaGrabada>();
  BancoSesion banco({a});
  const double origen = banco.sesion->origen();
  // Composed just before the session existed: dropped, not encoded with a negative time.
  banco.lienzo->emitirEn(0, origen - 1 / 30.0);
  banco.sesion->video->vaciar();
  EXPECT_EQ(banco.sesion->video->estadisticas().fotogramasDescartados, 1);
  banco.cuadros(4);
  // Mixer audio that began 100 ms before the origin.
  banco.bloques(12, -0.100);

  const auto video = a->paquetes(Paquete::Tipo::video);
  ASSERT_EQ(video.size(), 4u);
  for (std::size_t i = 0; i < video.size(); ++i) EXPECT_NEAR(video[i].pts, static_cast<double>(i) / 30, 1e-5);
  const auto audio = a->paquetes(Paquete::Tipo::audio);
  ASSERT_FALSE(audio.empty());
  EXPECT_LT(audio.front().pts, 0.0) << "one packet may start before the origin";
  EXPECT_GT(audio.front().pts, -kPaqueteAudio);
  for (const auto& p : audio) EXPECT_GT(p.pts + kPaqueteAudio, 0.0001);
  banco.sesion->terminar();
}

// Every field of the output settings that concerns the encode reaches the
// encoder built from it, and nothing else moves from the encoder's defaults.
TEST(SesionCodificacion, AjustesDeSalidaLleganALosCodificadores) {
  const FormatoVideo formato{320, 180, 30};
  struct Caso {
    const char* nombre;
    std::function<void(AjustesSalida&)> cambiar;
    std::function<void(AjustesCodificadorVideo&)> esperado;
    int audioKbps;
    const char* modo;
  };
  const std::vector<Caso> casos{
      {"por defecto", [](AjustesSalida&) {}, [](AjustesCodificadorVideo&) {}, 160, "CBR (ConstantBitRate)"},
      {"bitrate de video", [](AjustesSalida& a) { a.bitrateVideoKbps = 2500; },
       [](AjustesCodificadorVideo& v) { v.bitrateKbps = 2500; }, 160, "CBR (ConstantBitRate)"},
      {"bitrate de audio", [](AjustesSalida& a) { a.bitrateAudioKbps = 128; }, [](AjustesCodificadorVideo&) {}, 128,
       "CBR (ConstantBitRate)"},
      {"vbr", [](AjustesSalida& a) { a.controlTasa = ControlTasaVivo::vbr; },
       [](AjustesCodificadorVideo& v) { v.controlTasa = ControlTasaVideo::vbr; }, 160, "VBR"},
      {"crf", [](AjustesSalida& a) { a.controlTasa = ControlTasaVivo::crf; },
       [](AjustesCodificadorVideo& v) { v.controlTasa = ControlTasaVideo::crf; }, 160, "CRF (calidad 65)"},
      {"intervalo de clave", [](AjustesSalida& a) { a.intervaloClaveSegundos = 4.5; },
       [](AjustesCodificadorVideo& v) { v.intervaloClaveSegundos = 4.5; }, 160, "CBR (ConstantBitRate)"},
      {"perfil high", [](AjustesSalida& a) { a.perfil = PerfilVideoVivo::high; },
       [](AjustesCodificadorVideo& v) { v.perfil = PerfilH264::high; }, 160, "CBR (ConstantBitRate)"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    AjustesSalida ajustes;
    caso.cambiar(ajustes);
    // Spelled out rather than taken from desdeFormato, so a changed default shows here.
    AjustesCodificadorVideo esperado{.ancho = 320,
                                     .alto = 180,
                                     .fps = 30,
                                     .controlTasa = ControlTasaVideo::cbr,
                                     .bitrateKbps = 6000,
                                     .bitrateMaximoKbps = std::nullopt,
                                     .calidad = 65,
                                     .intervaloClaveSegundos = 2.0,
                                     .perfil = PerfilH264::main,
                                     .fotogramasB = false,
                                     .tiempoReal = true,
                                     .prioridadVelocidad = true};
    caso.esperado(esperado);
    EXPECT_EQ(SesionCodificacion::ajustesVideo(formato, ajustes), esperado);

    auto lienzo = LienzoFalso::crear(formato);
    auto sesion = SesionCodificacion::crear(Orientacion::vertical, lienzo->acceso(), ajustes, {});
    ASSERT_TRUE(sesion) << sesion.error().descripcion();
    EXPECT_EQ((*sesion)->orientacion, Orientacion::vertical);
    EXPECT_EQ((*sesion)->video->ajustes(), esperado);
    EXPECT_EQ((*sesion)->video->modoTasaEfectivo(), caso.modo);
    EXPECT_EQ((*sesion)->audio->config().bitrateKbps, caso.audioKbps);
    EXPECT_EQ(lienzo->suscripciones(), 1u);
    (*sesion)->terminar();
  }

  // Rates the profile can hold but an int cannot saturate instead of wrapping.
  AjustesSalida enorme;
  enorme.bitrateVideoKbps = std::int64_t{1} << 40;
  EXPECT_EQ(SesionCodificacion::ajustesVideo(formato, enorme).bitrateKbps, std::numeric_limits<int>::max());
  enorme.bitrateVideoKbps = -(std::int64_t{1} << 40);
  EXPECT_EQ(SesionCodificacion::ajustesVideo(formato, enorme).bitrateKbps, std::numeric_limits<int>::min());
}

}  // namespace
}  // namespace travia

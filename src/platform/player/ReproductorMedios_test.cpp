#include "platform/player/ReproductorMedios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/clock/RelojHost.h"
#include "testing/player/MediosReproductorPrueba.h"

namespace travia::plataforma {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What the player reported, with bounded waits on it.
struct Registro {
  std::mutex m;
  std::condition_variable cv;
  int listo = 0, finales = 0, fallos = 0;
  std::optional<ErrorMedios> error;
  std::vector<TrozoAudioMedios> trozos;
  std::vector<double> adelantos;  // chunk start minus clock time when handed out
  std::shared_ptr<const RelojReproduccion> reloj;

  EventosReproductor eventos() {
    EventosReproductor e;
    e.alEstarListo = [this] { anotar([this] { ++listo; }); };
    e.alLlegarAlFinal = [this] { anotar([this] { ++finales; }); };
    e.alFallar = [this](const ErrorMedios& err) { anotar([this, err] { ++fallos; error = err; }); };
    return e;
  }
  TapAudioReproductor tap() {
    return [this](const TrozoAudioMedios& t) {
      anotar([this, t] {
        if (reloj) adelantos.push_back(t.pts - reloj->tiempoActual());
        trozos.push_back(t);
      });
    };
  }
  template <typename F>
  void anotar(F f) {
    {
      std::lock_guard b(m);
      f();
    }
    cv.notify_all();
  }
  template <typename P>
  bool esperar(P predicado, std::chrono::milliseconds limite = 10s) {
    std::unique_lock b(m);
    return cv.wait_for(b, limite, predicado);
  }
};

class ReproductorMediosTest : public ::testing::Test {
 protected:
  fs::path medio(const std::string& nombre, const std::vector<std::string>& args) {
    auto r = pruebas::generarMedio(carpeta_.ruta(), nombre, args);
    EXPECT_TRUE(r.has_value()) << r.error();
    return r.value_or(fs::path{});
  }
  std::shared_ptr<ReproductorMedios> reproducir(const OrigenMedios& origen, Registro& registro,
                                                ReproductorMedios::Opciones opciones = {}) {
    auto lector = LectorMedios::abrir(origen);
    EXPECT_TRUE(lector.has_value()) << (lector ? "" : lector.error().detalle);
    if (!lector) return nullptr;
    auto r = ReproductorMedios::crear(std::move(*lector), opciones, registro.eventos(), registro.tap());
    registro.anotar([&] { registro.reloj = r->reloj(); });
    return r;
  }
  static OrigenMedios local(const fs::path& p) { return OrigenMedios{p.string(), true, {}, 15}; }

  pruebas::CarpetaTemporal carpeta_{"travia-reproductor"};
};

TEST_F(ReproductorMediosTest, ElCuadroTraidoEstaAMenosDeUnCuadroDelReloj) {
  struct Caso {
    int fpsClip, hzTirada;
  };
  for (const Caso c : {Caso{30, 30}, Caso{30, 60}, Caso{60, 60}, Caso{60, 30}}) {
    SCOPED_TRACE(fmt::format("clip {} fps, pulled at {} Hz", c.fpsClip, c.hzTirada));
    const auto p = medio(fmt::format("clip{}.mp4", c.fpsClip),
                         {"-f", "lavfi", "-i", fmt::format("testsrc=size=320x240:rate={}:duration=3", c.fpsClip),
                          "-c:v", "libx264", "-bf", "2"});
    Registro reg;
    auto r = reproducir(local(p), reg);
    ASSERT_TRUE(r);
    ASSERT_TRUE(reg.esperar([&] { return reg.listo == 1; }));
    r->fijarTasa(1.0);
    const double periodo = 1.0 / c.hzTirada;
    int tiradasAlDia = 0, nuevos = 0;
    std::vector<std::string> tarde;
    // The first pulls after play may find the decoder still warming up on a
    // loaded machine; lateness counts once a pull has found the clip on time.
    bool alDia = false;
    std::uint64_t plazo = ahoraNs();
    for (int i = 0; i < c.hzTirada * 2; ++i) {
      plazo += nsDesdeSegundos(periodo);
      dormirHasta(plazo);
      const std::uint64_t ahora = ahoraNs();
      // This thread woke a whole period late: the machine held it back, and
      // most likely the decoding thread beside it as well.
      const bool retenida = ahora > plazo + nsDesdeSegundos(periodo);
      if (!retenida) ++tiradasAlDia;
      auto cuadro = r->cuadroPara(ahora);
      if (!cuadro) continue;
      if (!retenida) ++nuevos;
      const double t = r->reloj()->tiempoEn(ahora);
      EXPECT_LE(cuadro->pts, t + 1e-3) << "a picture from the future";
      const bool tardio = t - cuadro->pts >= 1.0 / c.fpsClip + 2e-3;
      if (!tardio) alDia = true;
      if (tardio && alDia && !retenida) tarde.push_back(fmt::format("{:.3f}@{:.3f}", cuadro->pts, t));
    }
    // A loaded machine may hold the decoding thread back for a pull or two
    // beyond those where it held this one; a player that falls behind misses
    // most of them.
    EXPECT_TRUE(alDia) << "no pull ever found the clip on time";
    EXPECT_LE(tarde.size(), 2u) << fmt::format("{}", fmt::join(tarde, " "));
    // Pulls find newer pictures as the clip has them; a pull that wakes late
    // on a loaded machine finds two due at once and takes only the newer, and
    // the pulls that catch up after it find the newest taken already.
    const int esperados = tiradasAlDia * std::min(c.fpsClip, c.hzTirada) / c.hzTirada;
    EXPECT_GE(nuevos, esperados * 6 / 10);
  }
}

TEST_F(ReproductorMediosTest, ElSonidoSaleAlCompasDelRelojConTodosSusCanales) {
  const auto p = medio("seis.mkv", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1.5", "-f", "lavfi",
                                    "-i", "sine=frequency=440:sample_rate=44100:duration=1.5", "-af",
                                    "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-c:v", "libx264", "-c:a", "flac"});
  Registro reg;
  auto r = reproducir(local(p), reg);
  ASSERT_TRUE(r);
  ASSERT_TRUE(reg.esperar([&] { return reg.listo == 1; }));
  r->fijarTasa(1.0);
  ASSERT_TRUE(reg.esperar([&] { return reg.finales == 1; }));
  std::lock_guard b(reg.m);
  std::int64_t frames = 0;
  double esperado = 0;
  for (const auto& t : reg.trozos) {
    ASSERT_EQ(t.canales.size(), 6u);
    EXPECT_EQ(t.frecuencia, 44100);
    EXPECT_NEAR(t.pts, esperado, 1e-3) << "chunks follow each other without gaps";
    esperado = t.fin();
    frames += t.frames;
  }
  EXPECT_NEAR(static_cast<double>(frames), 1.5 * 44100, 2048);
  // Never early. A loaded machine may hold the sound thread back for a chunk
  // or two; a player that hands sound out late does so for most of them.
  std::vector<std::string> tarde;
  for (double a : reg.adelantos) {
    EXPECT_LE(a, ReproductorMedios::kAdelantoAudio + 0.03);
    if (a < -0.05) tarde.push_back(fmt::format("{:.3f}", a));
  }
  EXPECT_LE(tarde.size(), 2u) << fmt::format("{} of {}", fmt::join(tarde, " "), reg.adelantos.size());
  EXPECT_NEAR(r->tiempoActual(), 1.5, 0.05);
  EXPECT_EQ(r->tasaPedida(), 0.0) << "the player pauses at the end";
}

TEST_F(ReproductorMediosTest, BuscarPausadoMuestraElCuadroDeEseInstante) {
  const auto p = medio("diez.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=3", "-c:v",
                                    "libx264", "-g", "10"});
  Registro reg;
  auto r = reproducir(local(p), reg);
  ASSERT_TRUE(r);
  ASSERT_TRUE(reg.esperar([&] { return reg.listo == 1; }));
  std::atomic<int> primera{-1}, segunda{-1};
  r->buscar(0.5, [&](bool hecho) { reg.anotar([&] { primera = hecho; }); });
  r->buscar(1.55, [&](bool hecho) { reg.anotar([&] { segunda = hecho; }); });
  ASSERT_TRUE(reg.esperar([&] { return primera != -1 && segunda != -1; }));
  EXPECT_EQ(primera, 0) << "a seek overtaken by a later one reports that";
  EXPECT_EQ(segunda, 1);
  EXPECT_NEAR(r->tiempoActual(), 1.55, 1e-6);
  auto cuadro = r->cuadroPara(ahoraNs());
  ASSERT_TRUE(cuadro);
  EXPECT_NEAR(cuadro->pts, 1.5, 1e-6) << "the picture showing at 1.55 s, not the key frame before it";
  EXPECT_FALSE(r->cuadroPara(ahoraNs())) << "a second pull finds nothing newer";
}

TEST_F(ReproductorMediosTest, ElFinalSeAnunciaUnaVezYBuscarElInicioVuelveAReproducir) {
  const auto p = medio("corto.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30:duration=0.5", "-f",
                                     "lavfi", "-i", "sine=duration=0.5", "-c:v", "libx264", "-c:a", "aac"});
  Registro reg;
  auto r = reproducir(local(p), reg);
  ASSERT_TRUE(r);
  ASSERT_TRUE(reg.esperar([&] { return reg.listo == 1; }));
  r->fijarTasa(2.0);
  ASSERT_TRUE(reg.esperar([&] { return reg.finales == 1; }));
  const double fin = r->tiempoActual();
  EXPECT_GE(fin, 0.49);
  r->buscar(0);
  r->fijarTasa(1.0);
  ASSERT_TRUE(reg.esperar([&] { return reg.finales == 2; }));
  EXPECT_EQ(reg.listo, 1);
  EXPECT_EQ(reg.fallos, 0);
}

TEST_F(ReproductorMediosTest, EnBucleElSonidoSigueSinHuecoYAlQuitarloTerminaAlFinalDeLaPasada) {
  const auto p = medio("vuelta.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30:duration=0.4", "-f", "lavfi",
                                      "-i", "sine=duration=0.4", "-c:v", "libx264", "-c:a", "aac"});
  Registro reg;
  ReproductorMedios::Opciones opciones;
  opciones.bucle = true;
  auto r = reproducir(local(p), reg, opciones);
  ASSERT_TRUE(r);
  ASSERT_TRUE(reg.esperar([&] { return reg.listo == 1; }));
  r->fijarTasa(1.0);
  std::vector<double> posiciones;
  ASSERT_TRUE(reg.esperar(
      [&] {
        posiciones.push_back(r->tiempoActual());
        return !reg.trozos.empty() && reg.trozos.back().fin() > 1.1;
      },
      10s))
      << "two passes and more of sound";
  {
    std::lock_guard b(reg.m);
    EXPECT_EQ(reg.finales, 0);
    EXPECT_EQ(reg.listo, 1) << "ready is told once, not at every pass";
    // The passes follow each other on one timeline: every chunk starts where the one before ended.
    for (std::size_t i = 1; i < reg.trozos.size(); ++i) {
      EXPECT_NEAR(reg.trozos[i].pts, reg.trozos[i - 1].fin(), 0.03) << "chunk " << i;
    }
    // A busy machine may hold the sound thread back a little; a loop that waits to go round holds it a pass's
    // start-up and more.
    for (double a : reg.adelantos) EXPECT_GT(a, -0.1);
  }
  for (double t : posiciones) EXPECT_LE(t, 0.45) << "the position stays within the item";
  EXPECT_EQ(r->tasaPedida(), 1.0) << "going round keeps the rate asked for";
  r->fijarBucle(false);
  ASSERT_TRUE(reg.esperar([&] { return reg.finales == 1; }));
  EXPECT_EQ(r->tasaPedida(), 0.0);
  EXPECT_NEAR(r->tiempoActual(), 0.4, 0.05) << "it ends at the end of the item, not of a pass read ahead";
  std::lock_guard b(reg.m);
  EXPECT_LE(reg.trozos.back().fin(), r->reloj()->tiempoActual() + ReproductorMedios::kAdelantoAudio + 0.03)
      << "no sound of a pass that does not play";
}

// Catches the item ending at a pass boundary the clock had already crossed when looping was turned off, because
// the decoding thread (held back here inside its ready event, as a busy machine holds it back) had not looked yet:
// the clock jumped back to that boundary after the sound beyond it had been handed out.
TEST_F(ReproductorMediosTest, AlQuitarElBucleTerminaAlFinalDeLaPasadaQueSuenaAunqueLaDecodificacionVayaTarde) {
  const auto p = medio("vuelta.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30:duration=0.4", "-f", "lavfi",
                                      "-i", "sine=duration=0.4", "-c:v", "libx264", "-c:a", "aac"});
  Registro reg;
  std::mutex m;
  std::condition_variable cv;
  bool soltar = false;
  auto eventos = reg.eventos();
  eventos.alEstarListo = [&, listo = eventos.alEstarListo] {
    listo();
    std::unique_lock b(m);
    cv.wait_for(b, 20s, [&] { return soltar; });
  };
  auto soltarDecodificacion = [&] {
    {
      std::lock_guard b(m);
      soltar = true;
    }
    cv.notify_all();
  };
  ReproductorMedios::Opciones opciones;
  opciones.bucle = true;
  auto lector = LectorMedios::abrir(local(p));
  ASSERT_TRUE(lector.has_value());
  auto r = ReproductorMedios::crear(std::move(*lector), opciones, eventos, reg.tap());
  ASSERT_TRUE(r);
  reg.anotar([&] { reg.reloj = r->reloj(); });
  r->fijarTasa(1.0);
  ASSERT_TRUE(reg.esperar([&] { return reg.listo == 1; }));
  // The clock runs on into the third pass while the decoding thread waits in the event.
  const auto limite = std::chrono::steady_clock::now() + 10s;
  while (r->reloj()->tiempoActual() < 0.85 && std::chrono::steady_clock::now() < limite) std::this_thread::sleep_for(1ms);
  const double alQuitar = r->reloj()->tiempoActual();
  ASSERT_GE(alQuitar, 0.85);
  r->fijarBucle(false);
  soltarDecodificacion();
  ASSERT_TRUE(reg.esperar([&] { return reg.finales == 1; }));
  EXPECT_GE(r->reloj()->tiempoActual(), alQuitar) << "the clock went back to a boundary it had passed";
  EXPECT_NEAR(r->tiempoActual(), 0.4, 0.05) << "it ends at the end of the pass playing";
  std::lock_guard b(reg.m);
  ASSERT_FALSE(reg.trozos.empty());
  EXPECT_LE(reg.trozos.back().fin(), r->reloj()->tiempoActual() + ReproductorMedios::kAdelantoAudio + 0.03)
      << "no sound of a pass that does not play";
}

TEST_F(ReproductorMediosTest, EnPausaNoSaleSonidoNiAvanzaElReloj) {
  const auto p = medio("tono.m4a", {"-f", "lavfi", "-i", "sine=duration=3", "-c:a", "aac"});
  Registro reg;
  auto r = reproducir(local(p), reg);
  ASSERT_TRUE(r);
  ASSERT_TRUE(reg.esperar([&] { return reg.listo == 1; }));
  EXPECT_FALSE(r->info().video.has_value());
  r->fijarTasa(1.0);
  ASSERT_TRUE(reg.esperar([&] { return reg.trozos.size() >= 3; }));
  r->fijarTasa(0);
  std::size_t antes;
  {
    std::lock_guard b(reg.m);
    antes = reg.trozos.size();
  }
  const double t = r->tiempoActual();
  // The sound thread may have taken one chunk out just before the pause and
  // be handing it over still; nothing after it comes.
  EXPECT_FALSE(reg.esperar([&] { return reg.trozos.size() > antes + 1; }, 300ms));
  EXPECT_EQ(r->tiempoActual(), t);
  std::lock_guard b(reg.m);
  for (std::size_t i = antes; i < reg.trozos.size(); ++i) {
    EXPECT_LE(reg.trozos[i].pts, t + ReproductorMedios::kAdelantoAudio + 1e-6) << "sound for after the pause";
  }
}

TEST_F(ReproductorMediosTest, UnaEntradaAtascadaNoDetieneAQuienTira) {
  // An HTTP server that sends the first part of a stream and then goes quiet
  // with the connection open.
  const auto ts = medio("vivo.ts", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=4", "-c:v",
                                    "libx264", "-g", "25", "-f", "mpegts"});
  const std::string bytes = pruebas::leerArchivo(ts);
  pruebas::ServidorCallado servidor("HTTP/1.0 200 OK\r\nContent-Type: video/mp2t\r\n\r\n" +
                                    bytes.substr(0, bytes.size() / 2 / 188 * 188));
  Registro reg;
  ReproductorMedios::Opciones op;
  op.esperarAlAtascarse = true;
  const double limiteLectura = 3.0;
  auto r = reproducir(
      OrigenMedios{fmt::format("http://127.0.0.1:{}/vivo.ts", servidor.puerto()), false, {}, limiteLectura}, reg, op);
  ASSERT_TRUE(r);
  ASSERT_TRUE(reg.esperar([&] { return reg.listo == 1; }));
  r->fijarTasa(1.0);
  // Until the read gives up, every pull answers at once and the clock holds
  // at the last picture it got.
  double maxima = 0, ultimo = 0;
  while (true) {
    {
      std::lock_guard b(reg.m);
      if (reg.fallos > 0) break;
    }
    const auto t0 = std::chrono::steady_clock::now();
    if (auto c = r->cuadroPara(ahoraNs())) ultimo = c->pts;
    maxima = std::max(maxima, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    ASSERT_LT(r->tiempoActual(), 2.5) << "the clock did not run past the data";
    dormirHasta(ahoraNs() + nsDesdeSegundos(0.01));
  }
  // A pull that waited on the stuck read would wait for it to give up,
  // seconds; a loaded machine may hold a pulling thread back for tens of
  // milliseconds, and a bound near that would read load as the fault.
  EXPECT_LT(maxima, limiteLectura / 6);
  EXPECT_GT(ultimo, 1.0);
  EXPECT_NEAR(r->tiempoActual(), ultimo + 0.04, 0.05);
  std::lock_guard b(reg.m);
  ASSERT_TRUE(reg.error.has_value());
  EXPECT_EQ(reg.error->tipo, TipoErrorMedios::tiempoAgotado) << reg.error->detalle;
}

TEST_F(ReproductorMediosTest, DetenerCortaUnaLecturaBloqueada) {
  const auto ts = medio("poco.ts", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-c:v",
                                    "libx264", "-g", "25", "-f", "mpegts"});
  const std::string bytes = pruebas::leerArchivo(ts);
  pruebas::ServidorCallado servidor("HTTP/1.0 200 OK\r\nContent-Type: video/mp2t\r\n\r\n" +
                                    bytes.substr(0, bytes.size() / 2 / 188 * 188));
  Registro reg;
  auto r = reproducir(OrigenMedios{fmt::format("http://127.0.0.1:{}/poco.ts", servidor.puerto()), false, {}, 15.0},
                      reg);
  ASSERT_TRUE(r);
  ASSERT_TRUE(reg.esperar([&] { return reg.listo == 1; }));
  std::atomic<int> busqueda{-1};
  r->buscar(0.2, [&](bool hecho) { busqueda = hecho; });
  const auto t0 = std::chrono::steady_clock::now();
  r->detener();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s) << "the 15 s read limit was not waited out";
  EXPECT_NE(busqueda, -1) << "the seek's completion ran, with whatever result";
  std::lock_guard b(reg.m);
  EXPECT_EQ(reg.fallos, 0) << "a stop is not a failure";
}

// Catches a reader that runs ahead of the clock up to its packet cap (half a minute of a 1080p clip, tens of
// megabytes held for the whole show) instead of a few seconds.
TEST_F(ReproductorMediosTest, ElLectorNoSeAdelantaAlRelojMasDeUnosSegundos) {
  const auto p = medio("largo.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=30", "-f", "lavfi",
                                     "-i", "sine=duration=30", "-c:v", "libx264", "-c:a", "aac"});
  struct Caso {
    const char* nombre;
    bool bucle;
    double tasa;
  };
  for (const Caso c : {Caso{"en pausa", false, 0.0}, Caso{"en bucle al doble", true, 2.0}}) {
    SCOPED_TRACE(c.nombre);
    Registro reg;
    ReproductorMedios::Opciones opciones;
    opciones.bucle = c.bucle;
    auto r = reproducir(local(p), reg, opciones);
    ASSERT_TRUE(r);
    ASSERT_TRUE(reg.esperar([&] { return reg.listo == 1; }));
    r->fijarTasa(c.tasa);
    // Reading the whole clip takes a reader without a bound a few milliseconds.
    const bool demasiado = reg.esperar([&] { return r->segundosLeidosAdelante() > 7.0; }, 1500ms);
    EXPECT_FALSE(demasiado) << r->segundosLeidosAdelante() << " s read ahead of the clock";
    EXPECT_GT(r->segundosLeidosAdelante(), 1.0) << "the sound's second ahead is still read";
  }
}

}  // namespace
}  // namespace travia::plataforma

#include "sources/screen/AudioCapturaPantalla.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "audio/MezcladorAudio.h"
#include "foundation/Idioma.h"
#include "platform/sound/FlujoReproduccionSonido.h"
#include "platform/sound/ModeloDispositivosSonido.h"
#include "sources/CatalogoFuentes.h"
#include "sources/ListasCaptura.h"
#include "sources/screen/FuenteCapturaPantalla.h"
#include "testing/Esperar.h"
#include "testing/ProcesoHijo.h"
#include "testing/RecursosPrueba.h"
#include "testing/sound/ServidorSonidoPrueba.h"

namespace travia {
namespace {

using namespace std::chrono_literals;
using pruebas::esperarQue;
using pruebas::ProcesoHijo;
using pruebas::ServidorSonidoPrueba;
using V = ValorAjuste;

// Two programs playing on the private server: pacat a 440 Hz tone, ffmpeg a
// 1000 Hz one. Each program's sound can then be told apart by frequency.
struct DosReproductores {
  std::unique_ptr<ServidorSonidoPrueba> servidor;
  pruebas::CarpetaTemporal carpeta{"travia-tonos"};
  std::optional<ProcesoHijo> pacat;
  std::optional<ProcesoHijo> ffmpeg;

  bool iniciar() {
    auto s = ServidorSonidoPrueba::iniciar();
    if (!s) return false;
    servidor = std::move(*s);
    const auto tono = (carpeta.ruta() / "tono440.raw").string();
    pruebas::OpcionesProceso generar;
    generar.argumentos = {"ffmpeg", "-nostdin", "-v",  "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=60",
                          "-ac",    "2",        "-ar", "48000", "-f", "f32le", "-y", tono};
    auto r = pruebas::ejecutarProceso(generar, 30s);
    if (!r || r->codigo != 0) return false;
    const std::pair<std::string, std::string> entorno{"PULSE_SERVER", servidor->direccion()};
    pruebas::OpcionesProceso a;
    a.argumentos = {"pacat", "--playback", "--format=float32le", "--rate=48000", "--channels=2", tono};
    a.entorno = {entorno};
    pruebas::OpcionesProceso b;
    b.argumentos = {
        "ffmpeg", "-nostdin", "-v",  "error", "-re", "-f",    "lavfi",        "-i", "sine=frequency=1000:duration=60",
        "-ac",    "2",        "-ar", "48000", "-f",  "pulse", "travia-prueba"};
    b.entorno = {entorno};
    auto pa = ProcesoHijo::lanzar(a);
    auto pb = ProcesoHijo::lanzar(b);
    if (!pa || !pb) return false;
    pacat.emplace(std::move(*pa));
    ffmpeg.emplace(std::move(*pb));
    // Both streams known to the server before anyone captures.
    auto modelo = plataforma::ModeloDispositivosSonido::compartido();
    return esperarQue(
        [&] {
          int n = 0;
          for (const auto& e : modelo->entradasSumidero()) n += e.binario == "pacat" || e.binario == "ffmpeg";
          return n == 2;
        },
        10s);
  }
};

// Collects left-channel audio until `segundos` of it have arrived.
struct Grabacion {
  std::mutex m;
  std::condition_variable cv;
  std::vector<float> l;
  double primero = -1;
  double siguiente = -1;
  int huecos = 0;
  // Where in l the stretch since the last skip starts, and the second potencia() judges. A tone's power
  // is summed in phase, so a second that straddles a skip would read weaker than what was recorded.
  std::size_t tramo = 0;
  std::size_t juzgado = 0;

  void anadir(const BloqueAudio& b) {
    std::lock_guard g(m);
    // A tick held back by a loaded machine skips ahead and emits the
    // newest span it may; any other break in the timeline is a fault.
    const auto trasAtasco = static_cast<std::size_t>(AudioCapturaPantalla::kMaximoTrasAtasco * 48000 + 0.5);
    const bool salto = b.tiempo > siguiente && b.l.size() == trasAtasco;
    if (siguiente >= 0 && std::abs(b.tiempo - siguiente) > 1e-3 && !salto) ++huecos;
    if (salto) tramo = l.size();
    siguiente = b.tiempo + static_cast<double>(b.l.size()) / 48000.0;
    l.insert(l.end(), b.l.begin(), b.l.end());
    cv.notify_all();
  }
  // Waits until `segundos` have been recorded and the last second of them is unbroken: that second is the
  // one potencia() judges.
  bool esperar(double segundos) {
    std::unique_lock g(m);
    if (!cv.wait_for(g, 30s, [&] { return static_cast<double>(l.size()) >= segundos * 48000 && ultimoEntero(); }))
      return false;
    juzgado = l.size() - 48000;
    return true;
  }
  // Waits, bounded, until the last second recorded holds the tone throughout (nine tenths of a full one's
  // power and more), and gives the seconds recorded by then. A stream's recording starts when the server
  // first hands its sound over, late and in pieces on a null output and later still on a loaded machine
  // (seen: four seconds), so where in the recording the tone takes hold is the machine's business.
  std::optional<double> esperarTono(double frecuencia) {
    std::unique_lock g(m);
    if (!cv.wait_for(g, 30s, [&] { return ultimoEntero() && ultimoSegundo(frecuencia) > 0.9 * kPotenciaTono; }))
      return std::nullopt;
    return static_cast<double>(l.size()) / 48000;
  }
  // Power of the tone over the second the last esperar() chose.
  double potencia(double frecuencia) {
    std::lock_guard g(m);
    return pruebas::potenciaTono(l.data() + juzgado, std::min<std::size_t>(48000, l.size() - juzgado), frecuencia,
                                 48000);
  }

  // A whole second of either player's tone (amplitude 1/8).
  static constexpr double kPotenciaTono = 0.0039;

 private:
  bool ultimoEntero() const { return l.size() >= 48000 && l.size() - tramo >= 48000; }
  double ultimoSegundo(double frecuencia) const {
    const std::size_t n = 48000;
    return pruebas::potenciaTono(l.data() + l.size() - n, n, frecuencia, 48000);
  }
};

// Application audio hears only the chosen program.
TEST(AudioCapturaPantalla, AplicacionCapturaSoloSuTono) {
  DosReproductores r;
  ASSERT_TRUE(r.iniciar());
  for (auto [app, suya, ajena] : {std::tuple{"pacat", 440.0, 1000.0}, std::tuple{"ffmpeg", 1000.0, 440.0}}) {
    SCOPED_TRACE(app);
    Grabacion g;
    auto fuente = std::dynamic_pointer_cast<FuenteCapturaPantalla>(
        CatalogoFuentes::crearFuente("captura_audio_aplicacion", {{"aplicacion", V::texto(app)}}));
    ASSERT_TRUE(fuente);
    EXPECT_FALSE(fuente->tieneVideo());
    fuente->establecerAlAudio([&](const BloqueAudio& b) { g.anadir(b); });
    fuente->iniciar();
    // Once the tone has taken hold, the next whole second is judged: it keeps the tone.
    const auto tomado = g.esperarTono(suya);
    ASSERT_TRUE(tomado) << "the program's tone never took hold\n" << fuente->aviso().value_or("");
    ASSERT_TRUE(g.esperar(*tomado + 1.0)) << fuente->aviso().value_or("");
    EXPECT_EQ(fuente->entradasAudio(), 1u);
    EXPECT_GT(g.potencia(suya), 0.001);
    EXPECT_LT(g.potencia(ajena), g.potencia(suya) / 100) << "another program's sound leaked in";
    EXPECT_EQ(g.huecos, 0) << "the sum's timeline must be continuous";
    fuente->detener();
  }
}

// System audio leaves our own playback out unless asked to keep it.
TEST(AudioCapturaPantalla, SistemaSinNuestroPropioSonido) {
  DosReproductores r;
  ASSERT_TRUE(r.iniciar());
  r.ffmpeg.reset();  // only pacat's 440 Hz besides ours
  // Our own 1000 Hz playback, from this process.
  double fase = 0;
  auto propio = plataforma::FlujoReproduccionSonido::abrir(plataforma::ModeloDispositivosSonido::compartido(),
                                                           std::nullopt, [&](float* x, std::int64_t n) {
                                                             for (std::int64_t i = 0; i < n; ++i) {
                                                               const auto v = static_cast<float>(0.3 * std::sin(fase));
                                                               x[2 * i] = x[2 * i + 1] = v;
                                                               fase += 2 * M_PI * 1000 / 48000;
                                                             }
                                                           });
  ASSERT_TRUE(propio);
  for (bool excluir : {true, false}) {
    SCOPED_TRACE(excluir);
    Grabacion g;
    auto fuente = std::dynamic_pointer_cast<FuenteCapturaPantalla>(
        CatalogoFuentes::crearFuente("captura_salida_audio", {{"excluir_app", V::booleano(excluir)}}));
    fuente->establecerAlAudio([&](const BloqueAudio& b) { g.anadir(b); });
    fuente->iniciar();
    ASSERT_TRUE(g.esperar(4.0)) << fuente->aviso().value_or("");
    EXPECT_GT(g.potencia(440), 0.001);
    if (excluir) {
      EXPECT_LT(g.potencia(1000), g.potencia(440) / 100) << "our own playback must be left out";
    } else {
      EXPECT_GT(g.potencia(1000), 0.001) << "the plain monitor hears everything";
    }
    fuente->detener();
  }
}

// A command-line player owns no window: it is offered all the same while it
// plays, and once chosen its sound reaches the program mix.
TEST(AudioCapturaPantalla, UnReproductorSinVentanaSeEligeYSeOyeEnLaMezcla) {
  auto servidor = ServidorSonidoPrueba::iniciar();
  ASSERT_TRUE(servidor) << servidor.error();
  pruebas::CarpetaTemporal carpeta{"travia-paplay"};
  const auto wav = (carpeta.ruta() / "tono660.wav").string();
  pruebas::OpcionesProceso generar;
  generar.argumentos = {"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=660:duration=60",
                        "-ac",    "2",        "-ar", "48000", "-y", wav};
  auto hecho = pruebas::ejecutarProceso(generar, 30s);
  ASSERT_TRUE(hecho && hecho->codigo == 0);
  pruebas::OpcionesProceso reproducir;
  reproducir.argumentos = {"paplay", wav};
  reproducir.entorno = {{"PULSE_SERVER", (*servidor)->direccion()}};
  auto paplay = ProcesoHijo::lanzar(reproducir);
  ASSERT_TRUE(paplay) << paplay.error();

  // The player is offered by its name; what is stored is its executable's
  // (paplay is pacat under another name).
  const auto ofrecido = []() -> std::optional<ValorAjuste> {
    for (const auto& o : CatalogoFuentes::opcionesAhora(OrigenOpcionesCaptura::aplicaciones, {}).opciones)
      if (o.etiqueta == "paplay") return o.valor;
    return std::nullopt;
  };
  std::optional<ValorAjuste> elegida;
  esperarQue([&] { return (elegida = ofrecido()).has_value(); }, 10s);
  ASSERT_TRUE(elegida) << "a program playing on the sound server is in the application list";

  auto mezclador = MezcladorAudio::crear();
  Grabacion g;
  mezclador->establecerAlBloque([&](const BloqueAudio& b) { g.anadir(b); });
  auto fuente = std::dynamic_pointer_cast<FuenteCapturaPantalla>(
      CatalogoFuentes::crearFuente("captura_audio_aplicacion", {{"aplicacion", *elegida}}));
  ASSERT_TRUE(fuente);
  auto canal = mezclador->conectar(fuente);
  ASSERT_NE(canal, nullptr);
  mezclador->establecerFuentesActivas({fuente});
  mezclador->iniciar();
  fuente->iniciar();
  // As above, the null output's monitor can stay silent for the first
  // seconds: the last second of the mix is judged until the tone is there.
  bool oido = false;
  for (double segundos = 2; !oido && segundos <= 30; segundos += 0.5) {
    ASSERT_TRUE(g.esperar(segundos)) << fuente->aviso().value_or("");
    oido = g.potencia(660) > 0.001;
  }
  EXPECT_TRUE(oido) << fuente->aviso().value_or("");
  fuente->detener();
  mezclador->detener();
}

// A stream whose recording will not open is said on the source and tried
// again by the clock, not only at the sound server's next change.
TEST(AudioCapturaPantalla, UnaGrabacionQueNoSeAbreAvisaYSeReintenta) {
  DosReproductores r;
  ASSERT_TRUE(r.iniciar());
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::optional<std::string>> avisos;
  std::atomic<int> intentos{0};
  Grabacion g;
  auto audio = AudioCapturaPantalla::crear(
      {.aplicacion = "pacat"}, [&](const BloqueAudio& b) { g.anadir(b); },
      [&](Redaccion aviso) {
        std::lock_guard l(m);
        avisos.push_back(aviso ? std::optional(aviso()) : std::nullopt);
        cv.notify_all();
      },
      [&](plataforma::FlujoMonitorEntrada::Opciones o, plataforma::FlujoMonitorEntrada::AlLeer alLeer)
          -> std::expected<std::unique_ptr<plataforma::FlujoMonitorEntrada>, plataforma::ErrorCapturaSonido> {
        // The server refuses the first two tries.
        if (intentos.fetch_add(1) < 2) return std::unexpected(plataforma::ErrorCapturaSonido::sinDispositivo);
        return plataforma::FlujoMonitorEntrada::abrir(std::move(o), std::move(alLeer));
      });
  ASSERT_TRUE(audio);
  {
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, 20s, [&] { return !avisos.empty() && !avisos.back(); }))
        << "the recording opened in the end and its warning went";
    ASSERT_GE(avisos.size(), 3u);
    EXPECT_EQ(avisos[0], T("No se pudo grabar el sonido de «{0}». Se vuelve a intentar.", "pacat"));
    EXPECT_EQ(avisos[1], avisos[0]);
  }
  EXPECT_EQ(intentos.load(), 3);
  EXPECT_EQ(audio->entradasGrabadas(), 1u);
  const double grabado = [&] {
    std::lock_guard l(g.m);
    return static_cast<double>(g.l.size()) / 48000.0;
  }();
  ASSERT_TRUE(g.esperar(grabado + 4.0));
  EXPECT_GT(g.potencia(440), 0.001);
}

}  // namespace
}  // namespace travia

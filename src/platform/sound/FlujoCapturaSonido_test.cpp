/*
 * Runs capture streams against a test sound server obtained in the fixture's set-up. A collector
 * gathers samples on the stream's thread while the test sleeps until enough have come; the tail of
 * the recording is then checked for a tone by its power at a given frequency. The cases cover the
 * default input, both an unknown input and an absent server, an output heard through its monitor,
 * and playback to an unknown output.
 */
#include "platform/sound/FlujoCapturaSonido.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock/RelojHost.h"
#include "platform/sound/FlujoReproduccionSonido.h"
#include "platform/sound/ModeloDispositivosSonido.h"
#include "testing/sound/ServidorSonidoPrueba.h"

namespace travia::plataforma {
namespace {

using namespace std::chrono_literals;

// Collects the first channel of what a capture stream reads until it holds n frames.
struct Recolector {
  // Frames go through memcpy because datos may be unaligned. With two channels a frame takes 8
  // bytes, so frame 3 starts at byte 24, and its first float is the one kept.
  void agregar(const LecturaSonido& l) {
    std::lock_guard g(m);
    std::vector<float> marco(static_cast<std::size_t>(l.canales));
    const auto* p = static_cast<const unsigned char*>(l.datos);
    for (std::int64_t i = 0; i < l.marcos; ++i) {
      std::memcpy(marco.data(), p + static_cast<std::size_t>(i) * marco.size() * sizeof(float),
                  marco.size() * sizeof(float));
      muestras.push_back(marco[0]);
    }
    ultimoHost = l.hostNs;
    ++lecturas;
    cv.notify_all();
  }
  // The count includes everything gathered since the start, not just what arrives during this
  // call.
  bool esperar(std::size_t n, std::chrono::milliseconds limite = 10s) {
    std::unique_lock g(m);
    return cv.wait_for(g, limite, [&] { return muestras.size() >= n; });
  }
  std::mutex m;
  std::condition_variable cv;
  std::vector<float> muestras;
  std::uint64_t ultimoHost = 0;
  int lecturas = 0;
};

class FlujoCapturaSonidoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = pruebas::ServidorSonidoPrueba::iniciar();
    ASSERT_TRUE(s) << s.error();
    servidor_ = std::move(*s);
  }
  std::unique_ptr<pruebas::ServidorSonidoPrueba> servidor_;
};

TEST_F(FlujoCapturaSonidoTest, SinNombreSigueLaEntradaPredeterminadaASuPropiaFrecuencia) {
  // Declared before the stream, so it outlives the callbacks that write to it.
  Recolector r;
  auto flujo = FlujoCapturaSonido::abrir({}, [&](const LecturaSonido& l) { r.agregar(l); });
  ASSERT_TRUE(flujo);
  EXPECT_EQ((*flujo)->nombreDispositivo(), "voz");
  EXPECT_EQ((*flujo)->frecuencia(), 48000U);
  EXPECT_EQ((*flujo)->canales(), 1);
  // At 48 kHz this is 0.2 s of sound. The tone is judged on the last 4800 frames, which leaves the
  // start-up out.
  ASSERT_TRUE(r.esperar(9600));
  {
    std::lock_guard g(r.m);
    // Stamped in the recent past, never in the future.
    EXPECT_LE(r.ultimoHost, ahoraNs());
    // Allows a stamp up to one second old. Adding to the stamp avoids an unsigned subtraction that
    // could wrap.
    EXPECT_GT(r.ultimoHost + 1'000'000'000ULL, ahoraNs());
    const float* x = r.muestras.data() + r.muestras.size() - 4800;
    // In 4800 frames, 440 Hz makes 44 whole cycles and 1000 Hz makes 100, so a pure 440 Hz tone
    // barely registers at the other frequency. A ratio keeps the check independent of volume.
    EXPECT_GT(pruebas::potenciaTono(x, 4800, 440, 48000), 100 * pruebas::potenciaTono(x, 4800, 1000, 48000));
  }
  (*flujo)->detener();
  int lecturas = 0;
  {
    std::lock_guard g(r.m);
    lecturas = r.lecturas;
  }
  std::this_thread::sleep_for(50ms);  // nothing may arrive after the stop, however long one waits
  std::lock_guard g(r.m);
  EXPECT_EQ(r.lecturas, lecturas);
}

TEST_F(FlujoCapturaSonidoTest, UnaEntradaQueNoExisteSeDiceAsiYUnServidorAusenteTambien) {
  FlujoCapturaSonido::Opciones opciones;
  opciones.dispositivo = "no_existe";
  auto flujo = FlujoCapturaSonido::abrir(opciones, [](const LecturaSonido&) {});
  ASSERT_FALSE(flujo);
  EXPECT_EQ(flujo.error(), ErrorCapturaSonido::sinDispositivo);

  // The unknown input name is still set, but connecting comes before the look-up, so the missing
  // server is what gets reported.
  opciones.servidor = "unix:/nonexistent/travia/pulse.sock";
  flujo = FlujoCapturaSonido::abrir(opciones, [](const LecturaSonido&) {});
  ASSERT_FALSE(flujo);
  EXPECT_EQ(flujo.error(), ErrorCapturaSonido::sinServidor);
}

TEST_F(FlujoCapturaSonidoTest, LoQueSeReproduceEnUnaSalidaSeOyeEnSuMonitor) {
  auto modelo = ModeloDispositivosSonido::compartido();
  Recolector r;
  FlujoCapturaSonido::Opciones opciones;
  opciones.dispositivo = "monitoreo.monitor";
  auto captura = FlujoCapturaSonido::abrir(opciones, [&](const LecturaSonido& l) { r.agregar(l); });
  ASSERT_TRUE(captura);
  EXPECT_EQ((*captura)->canales(), 2);

  std::int64_t fase = 0;  // touched only on the sound thread
  auto salida = FlujoReproduccionSonido::abrir(modelo, std::string("monitoreo"), [&](float* x, std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i, ++fase) {
      // One cycle lasts 48 frames. An amplitude of 0.5 has a mean power of 0.5 × 0.5 / 2 = 0.125,
      // the full-tone figure used below.
      const float v = 0.5F * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 1000.0 * static_cast<double>(fase) / 48000.0));
      x[2 * i] = v;
      x[2 * i + 1] = v;
    }
  });
  ASSERT_TRUE(salida);
  EXPECT_EQ((*salida)->sumidero(), "monitoreo");
  // Enough to get past the silence before the player started.
  ASSERT_TRUE(r.esperar(48000));
  // Declared last, so it is released before the streams are destroyed. Held longer, it could block
  // a capture callback and with it the join of that stream's thread.
  std::lock_guard g(r.m);
  const float* x = r.muestras.data() + r.muestras.size() - 4800;
  // A full tone reads 0.125; a loaded machine may leave a gap in the window.
  EXPECT_GT(pruebas::potenciaTono(x, 4800, 1000, 48000), 0.01);
}

// Unlike capture, playback does not fail on an unknown name: it opens on the output called
// "prueba".
TEST_F(FlujoCapturaSonidoTest, UnaSalidaDesconocidaSuenaEnLaPredeterminada) {
  auto salida = FlujoReproduccionSonido::abrir(ModeloDispositivosSonido::compartido(), std::string("no_existe"),
                                               [](float* x, std::int64_t n) { std::fill(x, x + 2 * n, 0.0F); });
  ASSERT_TRUE(salida);
  EXPECT_EQ((*salida)->sumidero(), "prueba");
}

}  // namespace
}  // namespace travia::plataforma

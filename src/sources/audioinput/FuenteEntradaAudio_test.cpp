#include "sources/audioinput/FuenteEntradaAudio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <thread>

#include "audio/capture/MedidorAudioCaptura.h"
#include "foundation/Idioma.h"
#include "platform/clock/RelojHost.h"
#include "sources/CatalogoFuentes.h"
#include "testing/sound/ServidorSonidoPrueba.h"

namespace travia {
namespace {

using namespace std::chrono_literals;

// Feeds the server's pipe input like a 4-channel interface at 44.1 kHz:
// channel k carries its own tone, written in 10 ms pieces on the device's
// own schedule.
class Interfaz4Canales {
 public:
  static constexpr double tonos[4] = {300, 500, 700, 1100};

  explicit Interfaz4Canales(const std::filesystem::path& tubo) {
    // Non-blocking: while the server does not read (a suspended input), pieces
    // are dropped as a device would, and the writer can always be stopped.
    fd_ = ::open(tubo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    hilo_ = std::jthread([this](std::stop_token parar) { escribir(parar); });
  }
  ~Interfaz4Canales() {
    hilo_.request_stop();
    hilo_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool abierta() const { return fd_ >= 0; }

 private:
  void escribir(std::stop_token parar) {
    pruebas::ServidorSonidoPrueba::ritmoDeDispositivo();
    std::vector<std::int16_t> trozo(441 * 4);
    std::int64_t n = 0;
    auto siguiente = plataforma::ahoraNs();
    while (!parar.stop_requested()) {
      for (std::size_t k = 0; k < 441; ++k, ++n)
        for (std::size_t c = 0; c < 4; ++c)
          trozo[k * 4 + c] = static_cast<std::int16_t>(
              8000 * std::sin(2 * std::numbers::pi * tonos[c] * static_cast<double>(n) / 44100));
      if (::write(fd_, trozo.data(), trozo.size() * 2) < 0 && errno != EAGAIN) return;
      siguiente += 10'000'000;
      plataforma::dormirHasta(siguiente);
    }
  }
  int fd_ = -1;
  std::jthread hilo_;
};

// What the source emits: a meter, and the latest samples of both sides.
class Oyente {
 public:
  void recibir(const BloqueAudio& b) {
    std::lock_guard g(m_);
    medidor_->registrar(b);
    l_.insert(l_.end(), b.l.begin(), b.l.end());
    r_.insert(r_.end(), b.r.begin(), b.r.end());
    cv_.notify_all();
  }
  // Forgets what came so far and waits for 0.2 s of fresh sound.
  bool escucharDeNuevo(std::chrono::milliseconds limite = 10s) {
    {
      std::lock_guard g(m_);
      l_.clear();
      r_.clear();
    }
    return esperar(14400, limite);
  }
  bool esperar(std::size_t n, std::chrono::milliseconds limite) {
    std::unique_lock g(m_);
    return cv_.wait_for(g, limite, [&] { return l_.size() >= n; });
  }
  // Tone power in the last 0.1 s of one side.
  double potencia(bool izquierda, double f) {
    std::lock_guard g(m_);
    const auto& x = izquierda ? l_ : r_;
    return pruebas::potenciaTono(x.data() + x.size() - 4800, 4800, f, 48000);
  }
  // A fresh meter from here on.
  void medirDeNuevo() {
    std::lock_guard g(m_);
    medidor_ = std::make_unique<MedidorAudioCaptura>();
  }
  const MedidorAudioCaptura& medidor() {
    std::lock_guard g(m_);
    return *medidor_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::unique_ptr<MedidorAudioCaptura> medidor_ = std::make_unique<MedidorAudioCaptura>();
  std::vector<float> l_;
  std::vector<float> r_;
};

class FuenteEntradaAudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = pruebas::ServidorSonidoPrueba::iniciar();
    ASSERT_TRUE(s) << s.error();
    servidor_ = std::move(*s);
  }
  std::shared_ptr<FuenteEntradaAudio> crear(DiccionarioAjustes ajustes) {
    auto f = CatalogoFuentes::crearFuente(CatalogoFuentes::entradaAudio, ajustes);
    auto fuente = std::dynamic_pointer_cast<FuenteEntradaAudio>(f);
    if (fuente) fuente->establecerAlAudio([this](const BloqueAudio& b) { oyente_.recibir(b); });
    return fuente;
  }
  // The server's recording streams, one index per line.
  std::string grabaciones() {
    auto r = servidor_->pactl({"list", "short", "source-outputs"});
    return r ? *r : r.error();
  }
  std::unique_ptr<pruebas::ServidorSonidoPrueba> servidor_;
  Oyente oyente_;
};

TEST_F(FuenteEntradaAudioTest, SinDispositivoSigueLaEntradaPredeterminada) {
  auto fuente = crear({});
  ASSERT_TRUE(fuente);
  EXPECT_FALSE(fuente->tieneVideo());
  EXPECT_TRUE(fuente->tieneAudio());
  fuente->iniciar();
  ASSERT_TRUE(oyente_.escucharDeNuevo());
  EXPECT_GT(oyente_.potencia(true, 440), 1e-3);
  EXPECT_GT(oyente_.potencia(false, 440), 1e-3);
  EXPECT_NE(fuente->formatoDispositivo().find(": 1 canal(es) 48000 Hz"), std::string::npos)
      << fuente->formatoDispositivo();
  EXPECT_EQ(fuente->aviso(), std::nullopt);
  fuente->detener();
}

// A device that delivers at its own pace (the pipe input fed in real time):
// 48000 samples per second come out on one continuous timeline, and the
// blocks' lead over the clock does not wander.
TEST_F(FuenteEntradaAudioTest, EntregaBloquesDe48kHzAlRitmoDelDispositivoConAdelantoEstable) {
  Interfaz4Canales interfaz(servidor_->tubo());
  ASSERT_TRUE(interfaz.abierta());
  auto fuente = crear({{"dispositivo", ValorAjuste::texto("tubo")}});
  fuente->iniciar();
  // The start-up (the stream settling, the writer's first pieces) is left out.
  ASSERT_TRUE(oyente_.esperar(24000, 10s));
  oyente_.medirDeNuevo();
  ASSERT_TRUE(oyente_.esperar(24000 + 48000 * 3, 15s));
  const auto& m = oyente_.medidor();
  const auto resumen = m.resumen();
  SCOPED_TRACE(resumen);
  EXPECT_NEAR(m.muestrasPorSegundo(), 48000, 2400);
  EXPECT_LT(m.maxHueco(), 1e-6);  // one continuous timeline
  const auto deriva = resumen.find("deriva tiempo-de-bloque vs reloj ");
  ASSERT_NE(deriva, std::string::npos);
  const double ms = std::stod(resumen.substr(deriva + std::string("deriva tiempo-de-bloque vs reloj ").size()));
  EXPECT_LT(std::abs(ms), 100);
  fuente->detener();
}

TEST_F(FuenteEntradaAudioTest, LosModosDeCanalesSeAplicanEnVivoSinReabrirLaCaptura) {
  Interfaz4Canales interfaz(servidor_->tubo());
  ASSERT_TRUE(interfaz.abierta());
  auto fuente = crear({{"dispositivo", ValorAjuste::texto("tubo")}});
  fuente->iniciar();
  ASSERT_TRUE(oyente_.escucharDeNuevo());
  EXPECT_NE(fuente->formatoDispositivo().find(": 4 canal(es) 44100 Hz"), std::string::npos);
  const auto grabacion = grabaciones();

  struct Caso {
    const char* canales;
    double canal;
    std::vector<double> izquierda, derecha;
  };
  const Caso casos[] = {
      {"canal", 3, {700}, {700}},
      {"par", 3, {700}, {1100}},
      {"mono", 1, {300, 500, 700, 1100}, {300, 500, 700, 1100}},
      {"mezcla", 1, {300, 700}, {500, 1100}},
      {"automatico", 3, {300}, {500}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.canales);
    fuente->modificarAjustes([&](DiccionarioAjustes& a) {
      a["canales"] = ValorAjuste::texto(caso.canales);
      a["canal"] = ValorAjuste::numero(caso.canal);
    });
    ASSERT_TRUE(oyente_.escucharDeNuevo());
    for (const double tono : Interfaz4Canales::tonos) {
      const auto esta = [&](const std::vector<double>& v) { return std::find(v.begin(), v.end(), tono) != v.end(); };
      SCOPED_TRACE(tono);
      // Present where the mode puts it, far below that where it does not.
      EXPECT_EQ(oyente_.potencia(true, tono) > 1e-4, esta(caso.izquierda));
      EXPECT_EQ(oyente_.potencia(false, tono) > 1e-4, esta(caso.derecha));
    }
  }
  EXPECT_EQ(grabaciones(), grabacion) << "a mode change must not reopen the capture";
  fuente->detener();
}

TEST_F(FuenteEntradaAudioTest, CambiarDeDispositivoReabreLaCapturaEnElNuevo) {
  Interfaz4Canales interfaz(servidor_->tubo());
  auto fuente = crear({{"dispositivo", ValorAjuste::texto("tubo")}});
  fuente->iniciar();
  ASSERT_TRUE(oyente_.escucharDeNuevo());
  EXPECT_GT(oyente_.potencia(true, 300), 1e-4);
  const auto antes = grabaciones();
  fuente->modificarAjustes([](DiccionarioAjustes& a) { a["dispositivo"] = ValorAjuste::texto("seno"); });
  ASSERT_TRUE(oyente_.escucharDeNuevo());
  EXPECT_GT(oyente_.potencia(true, 440), 1e-3);
  EXPECT_LT(oyente_.potencia(true, 300), 1e-5);
  EXPECT_NE(grabaciones(), antes);
  fuente->detener();
  EXPECT_EQ(grabaciones(), "");
}

// Every restart stops the stream it replaces, and builds that a later change
// overtook never open: however fast the changes come, one capture remains.
TEST_F(FuenteEntradaAudioTest, CambiosSeguidosDejanUnaSolaCaptura) {
  Interfaz4Canales interfaz(servidor_->tubo());
  auto fuente = crear({{"dispositivo", ValorAjuste::texto("tubo")}});
  fuente->iniciar();
  fuente->detener();
  fuente->iniciar();
  for (const char* d : {"seno", "tubo", "", "tubo", "seno"})
    fuente->modificarAjustes([&](DiccionarioAjustes& a) { a["dispositivo"] = ValorAjuste::texto(d); });
  ASSERT_TRUE(oyente_.escucharDeNuevo());
  EXPECT_GT(oyente_.potencia(true, 440), 1e-3);
  const auto lineas = grabaciones();
  EXPECT_EQ(std::count(lineas.begin(), lineas.end(), '\n'), 1) << lineas;
  fuente->detener();
  EXPECT_EQ(grabaciones(), "");
}

TEST_F(FuenteEntradaAudioTest, UnDispositivoQueNoEstaLoDiceYNoCaeEnOtro) {
  auto fuente = crear({{"dispositivo", ValorAjuste::texto("microfono_desenchufado")}});
  std::mutex m;
  std::condition_variable cv;
  std::optional<std::string> aviso;
  fuente->establecerAlCambiarAviso([&](const std::optional<std::string>& a) {
    std::lock_guard g(m);
    aviso = a;
    cv.notify_all();
  });
  fuente->iniciar();
  std::unique_lock g(m);
  ASSERT_TRUE(cv.wait_for(g, 10s, [&] { return aviso.has_value(); }));
  EXPECT_EQ(*aviso, T("No se encontró el dispositivo de audio. Conéctalo o elige otro en Propiedades."));
  EXPECT_EQ(grabaciones(), "");
  g.unlock();
  fuente->detener();
}

TEST_F(FuenteEntradaAudioTest, LaListaDeMicrofonosDaLasEntradasSinLosMonitoresDeLasSalidas) {
  const auto r = CatalogoFuentes::opcionesAhora(OrigenOpcionesCaptura::microfonos, {});
  EXPECT_EQ(r.aviso, std::nullopt);
  ASSERT_EQ(r.opciones.size(), 3U);
  EXPECT_EQ(r.opciones[0].valor, ValorAjuste::texto("seno"));
  EXPECT_EQ(r.opciones[1], OpcionAjusteCaptura("tubo", "Tubo"));
  EXPECT_EQ(r.opciones[2], OpcionAjusteCaptura("voz", "Voz"));
}

}  // namespace
}  // namespace travia

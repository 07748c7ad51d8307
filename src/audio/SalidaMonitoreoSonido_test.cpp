#include "audio/SalidaMonitoreoSonido.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "audio/MezcladorAudio.h"
#include "audio/capture/ConvertidorAudioCaptura.h"
#include "foundation/Reloj.h"
#include "platform/sound/FlujoCapturaSonido.h"
#include "platform/sound/ModeloDispositivosSonido.h"
#include "testing/audio/FuenteAudioPrueba.h"
#include "testing/sound/ServidorSonidoPrueba.h"

namespace travia {
namespace {

using namespace std::chrono_literals;

TEST(SalidaMonitoreoSonido, UnPedidoMayorQueLoEncoladoSuenaLoQueHayYLuegoSilencio) {
  SalidaMonitoreoSonido salida;
  std::vector<float> l(100, 0.5F), r(100, -0.5F);
  salida.empujar(l.data(), r.data(), 100);
  std::vector<float> dl(512, 9.0F), dr(512, 9.0F);
  salida.rellenar(dl.data(), dr.data(), 512);
  EXPECT_EQ(std::count(dl.begin(), dl.begin() + 100, 0.5F), 100);
  EXPECT_EQ(std::count(dr.begin(), dr.begin() + 100, -0.5F), 100);
  EXPECT_EQ(std::count(dl.begin() + 100, dl.end(), 0.0F), 412);
  EXPECT_EQ(std::count(dr.begin() + 100, dr.end(), 0.0F), 412);
  EXPECT_EQ(salida.subdesbordes(), 1);
  // Nothing queued: silence, and one more underflow per short request.
  salida.rellenar(dl.data(), dr.data(), 64);
  EXPECT_EQ(salida.subdesbordes(), 2);
  EXPECT_EQ(dl[0], 0.0F);
}

TEST(SalidaMonitoreoSonido, EmpujesQueSeAdelantanMasDeCuatroObjetivosDejanUnoSolo) {
  SalidaMonitoreoSonido salida;
  std::vector<float> x(480);
  for (int k = 0; k < 16; ++k) {
    std::fill(x.begin(), x.end(), static_cast<float>(k));
    salida.empujar(x.data(), x.data(), 480);
  }
  EXPECT_EQ(salida.pendientes(), 7680);  // exactly four targets: not yet over
  std::fill(x.begin(), x.end(), 16.0F);
  salida.empujar(x.data(), x.data(), 480);
  EXPECT_EQ(salida.pendientes(), 1920);
  // What is left is the newest 40 ms.
  std::vector<float> l(1920), r(1920);
  salida.rellenar(l.data(), r.data(), 1920);
  EXPECT_EQ(l.front(), 13.0F);
  EXPECT_EQ(l.back(), 16.0F);
  EXPECT_EQ(salida.subdesbordes(), 0);

  // Long running: compaction keeps the queue bounded and in order.
  for (int k = 0; k < 2000; ++k) {
    std::fill(x.begin(), x.end(), static_cast<float>(k));
    salida.empujar(x.data(), x.data(), 480);
    salida.rellenar(l.data(), r.data(), 480);
    ASSERT_EQ(l[0], static_cast<float>(k));
  }
}

TEST(SalidaMonitoreoSonido, SinServidorNoArrancaYLoDiceConElCodigoUno) {
  auto modelo = plataforma::ModeloDispositivosSonido::crear("unix:/nonexistent/travia/pulse.sock");
  SalidaMonitoreoSonido salida(modelo);
  const auto r = salida.iniciar();
  ASSERT_FALSE(r);
  EXPECT_EQ(codigoErrorMonitoreo(r.error()), 1);
  EXPECT_FALSE(salida.activo());
}

// Collects what a capture stream hears on one monitor source (first channel).
class Escucha {
 public:
  explicit Escucha(const std::string& fuente) {
    plataforma::FlujoCapturaSonido::Opciones o;
    o.dispositivo = fuente;
    auto f = plataforma::FlujoCapturaSonido::abrir(o, [this](const plataforma::LecturaSonido& l) {
      std::lock_guard g(m_);
      const auto* p = static_cast<const unsigned char*>(l.datos);
      for (std::int64_t i = 0; i < l.marcos; ++i) {
        float v = 0;
        std::memcpy(&v, p + static_cast<std::size_t>(i * l.canales) * sizeof(float), sizeof(float));
        muestras_.push_back(v);
      }
      cv_.notify_all();
    });
    if (f) flujo_ = std::move(*f);
  }
  bool abierta() const { return flujo_ != nullptr; }
  // True once the last 0.1 s heard holds the tone.
  bool oye(double frecuencia, std::chrono::milliseconds limite = 10s) {
    std::unique_lock g(m_);
    return cv_.wait_for(g, limite, [&] {
      if (muestras_.size() < 4800) return false;
      return pruebas::potenciaTono(muestras_.data() + muestras_.size() - 4800, 4800, frecuencia, 48000) > 1e-3;
    });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<float> muestras_;
  std::unique_ptr<plataforma::FlujoCapturaSonido> flujo_;
};

// The whole road: a real capture stream (the server's 440 Hz microphone) through
// the converter into a mixer channel that is monitored, out through the
// monitoring output to an output whose monitor the test listens to; then the
// monitoring device changes and the sound follows it.
TEST(SalidaMonitoreoSonido, ElBusDeMonitoreoSeOyeEnLaSalidaElegidaYSigueAlCambiarla) {
  auto servidor = pruebas::ServidorSonidoPrueba::iniciar();
  ASSERT_TRUE(servidor) << servidor.error();
  auto salida = std::make_shared<SalidaMonitoreoSonido>();
  salida->establecerUidDispositivo("monitoreo");
  auto mezclador = MezcladorAudio::crear(salida);
  auto fuente = std::make_shared<pruebas::FuenteAudioPrueba>();
  auto canal = mezclador->conectar(fuente, std::string("mic"), std::string("Micrófono"), true);
  canal->establecerMonitoreo(ModoMonitoreoAudio::monitorYSalida);

  std::atomic<std::int64_t> maxPendientes{0};
  std::mutex cerrojoConvertidor;
  ConvertidorAudioCaptura convertidor;
  plataforma::FlujoCapturaSonido::Opciones opciones;
  opciones.dispositivo = "voz";
  auto captura = plataforma::FlujoCapturaSonido::abrir(opciones, [&](const plataforma::LecturaSonido& l) {
    const BufferPCM buffer{l.datos, l.bytes, l.canales};
    const FormatoPCM formato = *FormatoPCM::desdeNombre("float32le", l.frecuencia, l.canales);
    std::lock_guard g(cerrojoConvertidor);
    if (auto b = convertidor.procesar({&buffer, 1}, formato, l.marcos, Reloj::desdeHost(l.hostNs))) fuente->emitir(*b);
    maxPendientes = std::max(maxPendientes.load(), salida->pendientes());
  });
  ASSERT_TRUE(captura);

  EXPECT_EQ(SalidaMonitoreoAudio::dispositivos(),
            (std::vector<DispositivoSalidaAudioComposicion>{{0, "prueba", "Prueba"}, {1, "monitoreo", "Monitoreo"}}));

  Escucha monitoreo("monitoreo.monitor");
  ASSERT_TRUE(monitoreo.abierta());
  mezclador->iniciar();
  ASSERT_TRUE(monitoreo.oye(440));
  EXPECT_TRUE(salida->activo());

  Escucha prueba("prueba.monitor");
  ASSERT_TRUE(prueba.abierta());
  mezclador->establecerDispositivoMonitoreo("prueba");
  EXPECT_TRUE(prueba.oye(440));
  EXPECT_TRUE(salida->activo());
  // Sampled at every capture read: the FIFO never held more than four targets (160 ms).
  EXPECT_GT(maxPendientes.load(), 0);
  EXPECT_LE(maxPendientes.load(), 7680);
  mezclador->detener();
  (*captura)->detener();
  EXPECT_FALSE(salida->activo());
}

}  // namespace
}  // namespace travia

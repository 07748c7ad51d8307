/*
 * Runs the sound device model against a test sound server that the fixture starts, and checks the
 * lists and defaults it first reports, the changes it picks up later, and that a dropped
 * subscription stays silent. Changes are made with pactl and reach the model some time afterwards,
 * so a test gives a command and then polls with esperarQue until the model shows the result or
 * kEspera runs out. The last test uses no fixture: it points PULSE_SERVER at a socket path that
 * does not exist and expects empty answers in bounded time.
 */
#include "platform/sound/ModeloDispositivosSonido.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "testing/EntornoPrueba.h"
#include "testing/Esperar.h"
#include "testing/sound/ServidorSonidoPrueba.h"

namespace travia::plataforma {
namespace {

using namespace std::chrono_literals;

using pruebas::esperarQue;

// How long the server's announcements may take to reach the model.
constexpr auto kEspera = 5s;

// Keeps the order of the list, so the comparisons below check order as well as content.
template <typename T>
std::vector<std::string> nombres(const std::vector<T>& v) {
  std::vector<std::string> n;
  for (const auto& x : v) n.push_back(x.nombre);
  return n;
}

class ModeloDispositivosSonidoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = pruebas::ServidorSonidoPrueba::iniciar();
    // A fatal failure in SetUp keeps gtest from running the test body, so the bodies can use
    // servidor_ without checking it.
    ASSERT_TRUE(s) << s.error();
    servidor_ = std::move(*s);
  }
  std::unique_ptr<pruebas::ServidorSonidoPrueba> servidor_;
};

TEST_F(ModeloDispositivosSonidoTest, ListaLasSalidasYEntradasDelServidorConSusPredeterminados) {
  auto modelo = ModeloDispositivosSonido::compartido();
  ASSERT_TRUE(modelo->conectado());
  EXPECT_EQ(nombres(modelo->sumideros()), (std::vector<std::string>{"prueba", "monitoreo"}));
  const auto sumideros = modelo->sumideros();
  EXPECT_EQ(sumideros[0].descripcion, "Prueba");
  EXPECT_EQ(sumideros[0].monitor, "prueba.monitor");
  EXPECT_EQ(sumideros[0].frecuencia, 48000U);
  EXPECT_EQ(sumideros[0].canales, 2);

  EXPECT_EQ(nombres(modelo->fuentes()),
            (std::vector<std::string>{"prueba.monitor", "monitoreo.monitor", "seno", "tubo", "voz"}));
  // Monitors are what an output plays, not microphones.
  const auto microfonos = modelo->microfonos();
  // Fatal, because the checks below index microfonos[1], which is "tubo" only if the two monitors
  // ahead of it were left out.
  ASSERT_EQ(nombres(microfonos), (std::vector<std::string>{"seno", "tubo", "voz"}));
  EXPECT_EQ(microfonos[1].canales, 4);
  EXPECT_EQ(microfonos[1].frecuencia, 44100U);
  EXPECT_EQ(microfonos[1].formato, "s16le");
  EXPECT_EQ(microfonos[1].descripcion, "Tubo");

  EXPECT_EQ(modelo->sumideroPredeterminado(), "prueba");
  EXPECT_EQ(modelo->fuentePredeterminada(), "voz");
  EXPECT_EQ(modelo->monitorPredeterminado(), "prueba.monitor");
}

TEST_F(ModeloDispositivosSonidoTest, SigueUnaSalidaQueLlegaYSeVaYElCambioDePredeterminado) {
  auto modelo = ModeloDispositivosSonido::compartido();
  ASSERT_TRUE(modelo->conectado());
  std::atomic<int> avisos{0};
  // Declared after avisos, which the callback captures by reference: locals are destroyed in
  // reverse order, so the subscription goes before the counter.
  auto suscripcion = modelo->observar([&] { ++avisos; });

  auto modulo = servidor_->pactl({"load-module", "module-null-sink", "sink_name=extra",
                                  "sink_properties=device.description=Extra"});
  ASSERT_TRUE(modulo) << modulo.error();
  // Fetches the list again on each call, so the same condition can be polled for the arrival and
  // for the departure.
  const auto tiene = [&](const std::string& n) {
    const auto v = nombres(modelo->sumideros());
    return std::find(v.begin(), v.end(), n) != v.end();
  };
  ASSERT_TRUE(esperarQue([&] { return tiene("extra"); }, kEspera));
  EXPECT_GT(avisos.load(), 0);
  // The output's monitor is an input of its own, announced on its own.
  EXPECT_TRUE(esperarQue(
      [&] {
        const auto fuentes = nombres(modelo->fuentes());
        return std::find(fuentes.begin(), fuentes.end(), "extra.monitor") != fuentes.end();
      },
      kEspera));

  // Desktop audio follows the default output to its new monitor.
  ASSERT_TRUE(servidor_->pactl({"set-default-sink", "extra"}));
  EXPECT_TRUE(esperarQue([&] { return modelo->monitorPredeterminado() == std::optional<std::string>("extra.monitor"); },
                         kEspera));

  // The index that load-module printed names the module to unload. Trailing newlines and spaces
  // are cut first, so "27\n" is passed on as "27".
  std::string indice = *modulo;
  while (!indice.empty() && (indice.back() == '\n' || indice.back() == ' ')) indice.pop_back();
  ASSERT_TRUE(servidor_->pactl({"unload-module", indice}));
  EXPECT_TRUE(esperarQue([&] { return !tiene("extra"); }, kEspera));
  const auto microfonos = nombres(modelo->microfonos());
  EXPECT_EQ(microfonos, (std::vector<std::string>{"seno", "tubo", "voz"}));
}

TEST_F(ModeloDispositivosSonidoTest, UnObservadorNoSeLlamaTrasSoltarSuSuscripcion) {
  auto modelo = ModeloDispositivosSonido::compartido();
  ASSERT_TRUE(modelo->conectado());
  std::atomic<int> avisos{0};
  { auto suscripcion = modelo->observar([&] { ++avisos; }); }
  // Read after the subscription has ended and before the module loads. A different version then
  // shows that the model took in a change; without that wait, the zero below could pass merely
  // because nothing had arrived yet.
  const auto antes = modelo->version();
  ASSERT_TRUE(servidor_->pactl({"load-module", "module-null-sink", "sink_name=otra"}));
  ASSERT_TRUE(esperarQue([&] { return modelo->version() != antes; }, kEspera));
  EXPECT_EQ(avisos.load(), 0);
}

TEST(ModeloDispositivosSonidoSinServidor, DaListasVaciasSinEsperarDeMas) {
  auto variables = Entorno::instantanea();
  variables["PULSE_SERVER"] = "unix:/nonexistent/travia/pulse.sock";
  // In place before the model is requested, so that connecting uses this address.
  pruebas::EntornoPrueba entorno(std::move(variables));
  auto modelo = ModeloDispositivosSonido::compartido();
  const auto inicio = std::chrono::steady_clock::now();
  EXPECT_TRUE(modelo->sumideros().empty());
  EXPECT_TRUE(modelo->microfonos().empty());
  EXPECT_EQ(modelo->monitorPredeterminado(), std::nullopt);
  // The three queries share one limit: if even one of them waited out the whole of esperaInicial,
  // this would fail.
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, ModeloDispositivosSonido::esperaInicial);
  EXPECT_FALSE(modelo->conectado(std::chrono::milliseconds(50)));
}

}  // namespace
}  // namespace travia::plataforma

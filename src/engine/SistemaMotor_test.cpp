#include "engine/SistemaMotor.h"

#include <gtest/gtest.h>

#include "audio/SalidaMonitoreoAudio.h"
#include "engine/MotorTravia.h"
#include "testing/engine/EntornoMotor.h"
#include "testing/sound/ServidorSonidoPrueba.h"

namespace travia {
namespace {

// Against a real sound server: the output list names its sinks by the id the
// profile stores, and monitoring plays on the sink the profile names.
TEST(SistemaMotor, LasSalidasYElMonitoreoVienenDelServidorDeSonido) {
  auto servidor = pruebas::ServidorSonidoPrueba::iniciar();
  ASSERT_TRUE(servidor.has_value()) << servidor.error();
  pruebas::EntornoMotor e;
  auto perfil = pruebas::EntornoMotor::perfilPequeno();
  perfil.audio.dispositivoMonitoreo = "monitoreo";
  e.escribirPerfil(perfil);
  auto dependencias = dependenciasDelSistema();
  const auto monitor = dependencias.monitor;
  auto motor = e.arrancar(std::move(dependencias));
  ASSERT_TRUE(e.cola->esperarHasta([&] { return motor->salidasAudio().size() >= 2; }, 10.0));
  std::vector<std::string> ids;
  for (const auto& d : motor->salidasAudio()) ids.push_back(d.id);
  EXPECT_NE(std::find(ids.begin(), ids.end(), "prueba"), ids.end());
  EXPECT_NE(std::find(ids.begin(), ids.end(), "monitoreo"), ids.end());
  EXPECT_EQ(monitor->uidDispositivo(), std::optional<std::string>("monitoreo"));
}

}  // namespace
}  // namespace travia

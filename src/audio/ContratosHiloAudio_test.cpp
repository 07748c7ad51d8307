#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "audio/CanalAudioMezcla.h"
#include "audio/filters/ContextoFiltroAudio.h"
#include "audio/filters/FiltrosAudioSimples.h"

namespace travia {
namespace {

// A channel's settings belong to the thread that first set one (the main
// thread), a filter's running state and the filter context to the one audio
// sequence that makes the quanta: from any other thread a debug build stops
// there instead of racing unseen.
TEST(ContratosHiloAudioMuerte, AjustesDeCanalYFiltrosFueraDeSuSecuenciaDetienenElPrograma) {
#if defined(TRAVIA_COMPROBAR_HILOS)
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CanalAudioMezcla canal("canal", "Canal", {}, false);
  const auto filtro = FiltroAudioComposicion::crear<FiltroGananciaAudio>();
  ContextoFiltroAudio contexto;
  std::vector<float> l(480);
  std::vector<float> r(480);
  struct Caso {
    const char* archivo;
    const char* verificador;
    std::function<void()> operacion;
  };
  const Caso casos[] = {
      {"CanalAudioMezcla", "principal_", [&] { canal.establecerVolumenDB(-6.0F); }},
      {"CanalAudioMezcla", "principal_", [&] { canal.establecerSilenciado(true); }},
      {"CanalAudioMezcla", "principal_", [&] { canal.establecerMonitoreo(ModoMonitoreoAudio::monitorYSalida); }},
      {"CanalAudioMezcla", "principal_", [&] { canal.establecerFiltros({filtro}); }},
      {"ContextoFiltroAudio", "secuenciaAudio_", [&] { contexto.reiniciar(1.0); }},
      {"ContextoFiltroAudio", "secuenciaAudio_", [&] { contexto.guardarSenal("canal", l, r); }},
      {"ContextoFiltroAudio", "secuenciaAudio_", [&] { static_cast<void>(contexto.senal("canal")); }},
      {"FiltroAudioComposicion", "secuenciaAudio_",
       [&] { filtro->procesarCuanto(l.data(), r.data(), static_cast<int>(l.size()), contexto); }},
  };
  for (const auto& [archivo, verificador, operacion] : casos) {
    SCOPED_TRACE(archivo);
    operacion();  // on its own thread: fine
    EXPECT_DEATH(std::thread(operacion).join(),
                 std::string(archivo) + "\\.(h|cpp):[0-9]+: contrato de hilo incumplido: «" + verificador + "»");
  }
#else
  GTEST_SKIP() << "los contratos de hilo se comprueban solo con TRAVIA_COMPROBAR_HILOS";
#endif
}

}  // namespace
}  // namespace travia

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/MezcladorAudio.h"
#include "audio/SalidaMonitoreoSonido.h"
#include "audio/filters/FiltroEcualizador3Bandas.h"
#include "audio/filters/FiltroSupresionRuido.h"
#include "audio/filters/FiltrosAudioSimples.h"
#include "audio/filters/FiltrosCompresionAudio.h"
#include "audio/filters/FiltrosPuertaAudio.h"
#include "foundation/BloqueAudio.h"
#include "testing/TrampaAsignaciones.h"

namespace travia {
namespace {

using pruebas::TrampaAsignaciones;

TEST(MezcladorAudio, ElCuantoEnCalienteSoloAsignaLosBloquesQueEntrega) {
  if (!TrampaAsignaciones::disponible) GTEST_SKIP() << "allocations are not counted in this build";
  auto mezclador = MezcladorAudio::crear(nullptr, [] { return 0.0; });
  long bloques = 0;
  mezclador->establecerAlBloque([&bloques](const BloqueAudio&) { ++bloques; });
  mezclador->reiniciar(1.0);

  // A realistic strip: eight channels with gain, delay and dynamics, meters,
  // two of them on the monitoring bus, one folded to mono, one keyed by name,
  // one compressor ducked by another channel.
  std::vector<std::shared_ptr<CanalAudioMezcla>> canales;
  for (int i = 0; i < 8; ++i) {
    auto canal = mezclador->agregarCanal("c" + std::to_string(i), "Canal con un nombre largo " + std::to_string(i),
                                         i % 2 == 0);
    auto ganancia = FiltroAudioComposicion::crear<FiltroGananciaAudio>();
    ganancia->establecerAjuste("db", ValorAjuste::numero(-3));
    auto retraso = FiltroAudioComposicion::crear<FiltroRetrasoAudio>();
    retraso->establecerAjuste("delay_ms", ValorAjuste::numero(20 + i));
    auto mono = FiltroAudioComposicion::crear<FiltroMonoAudio>();
    auto puerta = FiltroAudioComposicion::crear<FiltroPuertaRuido>();
    auto expansor = FiltroAudioComposicion::crear<FiltroExpansorAudio>();
    auto compresor = FiltroAudioComposicion::crear<FiltroCompresorAudio>();
    if (i == 1) compresor->establecerAjuste("sidechain_source", ValorAjuste::texto("Canal con un nombre largo 0"));
    auto limitador = FiltroAudioComposicion::crear<FiltroLimitadorAudio>();
    auto ecualizador = FiltroAudioComposicion::crear<FiltroEcualizador3Bandas>();
    ecualizador->establecerAjuste("low", ValorAjuste::numero(3));
    auto supresor = FiltroAudioComposicion::crear<FiltroSupresionRuido>();
    canal->establecerFiltros({ganancia, retraso, puerta, supresor, expansor, compresor, ecualizador, limitador, mono});
    if (i < 2) canal->establecerMonitoreo(ModoMonitoreoAudio::monitorYSalida);
    canal->establecerMono(i == 3);
    canales.push_back(canal);
  }
  BloqueAudio entrada{std::vector<float>(480, 0.1F), std::vector<float>(480, -0.1F), 0.0};
  std::int64_t k = 0;
  const auto avanzar = [&](int cuantos, bool armar) {
    for (int q = 0; q < cuantos; ++q, ++k) {
      entrada.tiempo = 1.0 + 0.01 * static_cast<double>(k);
      for (auto& c : canales) c->recibir(entrada);  // producers' side, not counted
      if (k == 300) canales[5]->establecerVolumenDB(-10.0F);  // a gain ramp inside the armed window
      if (armar) TrampaAsignaciones::armar();
      mezclador->procesar(1.0 + 0.01 * static_cast<double>(k - 5));
      TrampaAsignaciones::desarmar();
    }
  };
  avanzar(200, false);  // warm: the monitor started, every buffer sized

  const long bloquesAntes = bloques;
  TrampaAsignaciones::reiniciar();
  avanzar(500, true);
  ASSERT_GT(bloques - bloquesAntes, 200);
  EXPECT_EQ(TrampaAsignaciones::atrapadas(), 2 * (bloques - bloquesAntes))
      << "two sample arrays per handed-out block and nothing else";
  EXPECT_TRUE(mezclador->monitor()->activo());
}

// A channel's input runs on its source's thread, as a hot path: falling
// behind the reader, being moved past it, catching up and giving the delay
// back allocate nothing once the first block has sized its buffers.
TEST(CanalAudioMezcla, RecolocarYDevolverElRetrasoNoAsignan) {
  if (!TrampaAsignaciones::disponible) GTEST_SKIP() << "allocations are not counted in this build";
  CanalAudioMezcla canal("c", "Canal", {}, false);
  std::vector<float> l(480, 0.25F), r(480, -0.25F), salidaL(480), salidaR(480);
  std::string nombre;
  double tiempo = 1.1;
  std::int64_t lector = 48000;
  const auto escribir = [&] {
    canal.recibir(l.data(), r.data(), 480, tiempo);
    tiempo += 0.01;
  };
  const auto leer = [&] {
    canal.leerCuanto(lector, 480, salidaL.data(), salidaR.data(), nombre);
    lector += 480;
  };
  escribir();
  leer();
  TrampaAsignaciones::reiniciar();
  TrampaAsignaciones::armar();
  for (int k = 0; k < 100; ++k) {
    escribir();
    leer();
  }
  for (int k = 0; k < 30; ++k) leer();  // the source stalls
  for (int k = 0; k < 50; ++k) {        // behind the reader: moved past it
    escribir();
    leer();
  }
  const double retraso = canal.retrasoTardioMs();
  for (int k = 0; k < 30; ++k) escribir();  // caught up: the delay goes back
  for (int k = 0; k < 150; ++k) {
    escribir();
    leer();
  }
  TrampaAsignaciones::desarmar();
  EXPECT_GT(retraso, 0.0);
  EXPECT_EQ(canal.retrasoTardioMs(), 0.0);
  EXPECT_EQ(TrampaAsignaciones::atrapadas(), 0);
}

// The server's request runs on its real-time thread: it copies under the FIFO
// lock and allocates nothing, however the pushes around it go (compaction and
// skipping ahead included).
TEST(SalidaMonitoreoSonido, ElPedidoDelServidorNoAsigna) {
  if (!TrampaAsignaciones::disponible) GTEST_SKIP() << "allocations are not counted in this build";
  SalidaMonitoreoSonido salida;
  std::vector<float> x(480, 0.25F);
  std::vector<float> intercalado(2 * 1024);
  TrampaAsignaciones::reiniciar();
  for (int k = 0; k < 3000; ++k) {
    TrampaAsignaciones::armar();
    salida.empujar(x.data(), x.data(), 480);  // the mixer's side, reserved up front
    salida.rellenarIntercalado(intercalado.data(), k % 7 == 0 ? 1024 : 256);
    TrampaAsignaciones::desarmar();
  }
  EXPECT_EQ(TrampaAsignaciones::atrapadas(), 0);
}

}  // namespace
}  // namespace travia

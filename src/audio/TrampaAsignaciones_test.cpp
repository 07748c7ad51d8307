// Replaces the global allocation functions of this test executable with ones
// that count, but only on a thread that armed the trap: every other test and
// thread allocates as usual.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "audio/MezcladorAudio.h"
#include "audio/SalidaMonitoreoSonido.h"
#include "audio/filters/FiltrosAudioSimples.h"
#include "foundation/BloqueAudio.h"

namespace {

thread_local bool trampaArmada = false;
std::atomic<long> asignacionesAtrapadas{0};

void* asignar(std::size_t n) {
  if (trampaArmada) asignacionesAtrapadas.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return asignar(n); }
void* operator new[](std::size_t n) { return asignar(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace travia {
namespace {

TEST(MezcladorAudio, ElCuantoEnCalienteSoloAsignaLosBloquesQueEntrega) {
  auto mezclador = MezcladorAudio::crear(nullptr, [] { return 0.0; });
  long bloques = 0;
  mezclador->establecerAlBloque([&bloques](const BloqueAudio&) { ++bloques; });
  mezclador->reiniciar(1.0);

  // A realistic strip: eight channels with gain and delay, meters, two of
  // them on the monitoring bus, one folded to mono, one keyed by name.
  std::vector<std::shared_ptr<CanalAudioMezcla>> canales;
  for (int i = 0; i < 8; ++i) {
    auto canal = mezclador->agregarCanal("c" + std::to_string(i), "Canal con un nombre largo " + std::to_string(i),
                                         i % 2 == 0);
    auto ganancia = FiltroAudioComposicion::crear<FiltroGananciaAudio>();
    ganancia->establecerAjuste("db", ValorAjuste::numero(-3));
    auto retraso = FiltroAudioComposicion::crear<FiltroRetrasoAudio>();
    retraso->establecerAjuste("delay_ms", ValorAjuste::numero(20 + i));
    auto mono = FiltroAudioComposicion::crear<FiltroMonoAudio>();
    canal->establecerFiltros({ganancia, retraso, mono});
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
      trampaArmada = armar;
      mezclador->procesar(1.0 + 0.01 * static_cast<double>(k - 5));
      trampaArmada = false;
    }
  };
  avanzar(200, false);  // warm: the monitor started, every buffer sized

  const long bloquesAntes = bloques;
  asignacionesAtrapadas = 0;
  avanzar(500, true);
  ASSERT_GT(bloques - bloquesAntes, 200);
  EXPECT_EQ(asignacionesAtrapadas.load(), 2 * (bloques - bloquesAntes))
      << "two sample arrays per handed-out block and nothing else";
  EXPECT_TRUE(mezclador->monitor()->activo());
}

// The server's request runs on its real-time thread: it copies under the FIFO
// lock and allocates nothing, however the pushes around it go (compaction and
// skipping ahead included).
TEST(SalidaMonitoreoSonido, ElPedidoDelServidorNoAsigna) {
  SalidaMonitoreoSonido salida;
  std::vector<float> x(480, 0.25F);
  std::vector<float> intercalado(2 * 1024);
  asignacionesAtrapadas = 0;
  for (int k = 0; k < 3000; ++k) {
    trampaArmada = true;
    salida.empujar(x.data(), x.data(), 480);  // the mixer's side, reserved up front
    salida.rellenarIntercalado(intercalado.data(), k % 7 == 0 ? 1024 : 256);
    trampaArmada = false;
  }
  EXPECT_EQ(asignacionesAtrapadas.load(), 0);
}

}  // namespace
}  // namespace travia

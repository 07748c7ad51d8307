#include "platform/clock/Hilo.h"

#include <gtest/gtest.h>

#if defined(__x86_64__)
#include <cpuid.h>
#endif
#include <sched.h>

#include <thread>

namespace travia::plataforma {
namespace {

TEST(NombreCortoHilo, ConservaLaColaQueDistingueLosHilos) {
  struct Caso {
    const char* etiqueta;
    const char* esperado;
  };
  const Caso casos[] = {
      {"quelmara.travia.rtmp.YouTube", "rtmp.YouTube"},
      {"Quelmara.Composicion.Horizontal", "comp.Horizontal"},
      {"Quelmara.Composicion.Vertical", "comp.Vertical"},
      {"Quelmara.Mezclador", "Mezclador"},
      {"quelmara.captura.ritmo", "captura.ritmo"},
      {"quelmara.captura.sck.video", "capt.sck.video"},
      // Abbreviating is not enough: leading words go, the tail stays.
      {"quelmara.captura.camara.sesion", "cama.sesion"},
      // Two destinations differ only at the end of a long name.
      {"quelmara.travia.rtmp.Facebook Principal", "ebook Principal"},
      {"quelmara.travia.rtmp.Facebook Respaldo", "cebook Respaldo"},
      // A multi-byte character is never cut in half (each "ñ" is two bytes).
      {"quelmara.travia.rtmp.ññññññññ", "ñññññññ"},
      {"principal", "principal"},
      {"quelmara.travia", "travia"},
      {"", "travia"},
      {"...", "travia"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.etiqueta);
    const std::string nombre = nombreCortoHilo(caso.etiqueta);
    EXPECT_EQ(nombre, caso.esperado);
    EXPECT_LE(nombre.size(), kLargoMaximoNombreHilo);
  }
}

TEST(NombreCortoHilo, ElNucleoLoAceptaTalCual) {
  std::string visto;
  std::thread hilo([&] {
    nombrarHiloActual("Quelmara.Composicion.Horizontal");
    visto = nombreHiloActual();
  });
  hilo.join();
  EXPECT_EQ(visto, "comp.Horizontal");
}

TEST(TiempoReal, ElResultadoDiceLaVerdadSobreLaPolitica) {
  bool concedido = false;
  int politica = -1;
  std::thread hilo([&] {
    concedido = intentarTiempoReal();
    politica = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
  });
  hilo.join();
  // Either outcome is fine here (it depends on the machine's limits); a false
  // "true" or a policy changed behind a "false" is not.
  EXPECT_EQ(concedido, politica == SCHED_FIFO);
}

// A launcher that narrows the process to a few cores (taskset, a container) must be seen, not the
// machine's count: the encoder's preset and the worker pools are sized from it.
TEST(NucleosUtilizables, SigueLaAfinidadDelHilo) {
  cpu_set_t propio;
  ASSERT_EQ(sched_getaffinity(0, sizeof(propio), &propio), 0);
  EXPECT_EQ(nucleosUtilizables(), static_cast<unsigned>(CPU_COUNT(&propio)));
  int primero = 0;
  while (!CPU_ISSET(primero, &propio)) ++primero;
  unsigned visto = 0;
  bool cambiada = false;
  std::thread hilo([&] {
    cpu_set_t uno;
    CPU_ZERO(&uno);
    CPU_SET(primero, &uno);
    if (sched_setaffinity(0, sizeof(uno), &uno) == 0) {
      cambiada = true;
      visto = nucleosUtilizables();
    }
  });
  hilo.join();
  if (!cambiada) GTEST_SKIP() << "this process may not narrow its own affinity here";
  EXPECT_EQ(visto, 1U);
}

#if defined(__x86_64__) && defined(__GNUC__)
// XINUSE bit 2: the upper halves of the AVX registers hold state.
__attribute__((target("xsave"))) bool mitadesAltasEnUso() { return (__builtin_ia32_xgetbv(1) & 4) != 0; }
bool xinuseLegible() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid_count(0xD, 1, a, b, c, d);
  return __builtin_cpu_supports("avx") && (a & 4) != 0;
}

// Leaves the upper halves dirty the way any AVX code (a library's start-up, a filter) leaves them.
void ensuciarMitadesAltas() { asm volatile("vpcmpeqd %%ymm1, %%ymm1, %%ymm1" ::: "xmm1"); }

// The promise on every machine: whatever left the state dirty, the call leaves it clean.
TEST(EstadoAvx, LimpiarDejaLasMitadesAltasLimpias) {
  if (!xinuseLegible()) GTEST_SKIP() << "this processor does not report which register state is in use";
  bool suciasAntes = false, sucias = true;
  std::thread hilo([&] {
    ensuciarMitadesAltas();
    suciasAntes = mitadesAltasEnUso();
    limpiarEstadoAvx();
    sucias = mitadesAltasEnUso();
  });
  hilo.join();
  if (!suciasAntes)
    GTEST_SKIP() << "this processor does not report AVX upper state as in use after writing a ymm register";
  EXPECT_FALSE(sucias);
}

// Catches a thread that keeps the state it inherited: the kernel copies it into a new thread on some processors.
TEST(EstadoAvx, UnHiloQueHeredaLasMitadesAltasSucias) {
  if (!xinuseLegible()) GTEST_SKIP() << "this processor does not report which register state is in use";
  bool suciasAlNacer = false, sucias = true;
  ensuciarMitadesAltas();
  std::thread hilo([&] {
    suciasAlNacer = mitadesAltasEnUso();
    limpiarEstadoAvx();
    sucias = mitadesAltasEnUso();
  });
  hilo.join();
  limpiarEstadoAvx();
  if (!suciasAlNacer) GTEST_SKIP() << "on this machine a new thread starts with clean AVX upper state";
  EXPECT_FALSE(sucias);
}
#endif

}  // namespace
}  // namespace travia::plataforma

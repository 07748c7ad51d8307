#include "testing/compositor/CuadrosAdmitidos.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "compositor/LienzoRender.h"
#include "platform/clock/Hilo.h"
#include "platform/clock/RelojHost.h"
#include "testing/Esperar.h"
#include "testing/VigiaNucleos.h"
#include "testing/media_sources/FuentesPrueba.h"

namespace travia {
namespace {

using namespace std::chrono_literals;
using pruebas::juzgarCuadros;
using pruebas::Retencion;

constexpr std::uint64_t kMs = 1'000'000;
constexpr std::uint64_t kT = 5'000'000 * kMs;  // a host time well into the run
constexpr std::uint64_t kPeriodo = 1'000'000'000 / 30;

// Keeps the calling thread on its core for `ms`, as a render that takes that long does.
void ocupar(std::chrono::milliseconds ms) {
  const auto hasta = plataforma::ahoraNs() + static_cast<std::uint64_t>(ms.count()) * kMs;
  while (plataforma::ahoraNs() < hasta) {}
}

EstadisticasRenderLienzo figuras(std::int64_t lentos, double peorMs, std::vector<SaltoCuadros> saltos) {
  EstadisticasRenderLienzo e;
  e.fpsObjetivo = 30;
  e.cuadrosLentos = lentos;
  e.tiempoRenderPeorMs = peorMs;
  for (const auto& s : saltos) {
    e.cuadrosSaltados += s.cuadros;
    if (e.saltosGuardados < e.saltos.size()) e.saltos[e.saltosGuardados++] = s;
  }
  return e;
}

// A frame rendered from kT for 100 ms: the render thread wakes 2 periods and a third past the next deadline.
const EstadisticasRenderLienzo kCuadroDe100ms = figuras(1, 100, {{kT + kPeriodo, kT + 100 * kMs, 2}});

// Catches an allowance the program's own slow work grants itself, or one without a bound: what each run's
// figures and retentions are allowed.
TEST(CuadrosAdmitidos, SoloUnaRetencionALaHoraDelSaltoLoExcusaYNuncaMasDeUnTope) {
  struct Caso {
    const char* que;
    EstadisticasRenderLienzo est;
    std::optional<std::vector<Retencion>> retenciones;
    bool aceptado;
    std::int64_t admitidos;
  };
  const Caso casos[] = {
      {"un cuadro de 100 ms sin retenciones", kCuadroDe100ms, std::vector<Retencion>{}, false, 0},
      {"un cuadro de 100 ms con el núcleo retenido todo ese tiempo", kCuadroDe100ms,
       std::vector<Retencion>{{3, kT - kMs, kT + 101 * kMs}}, false, 2},
      {"un cuadro de 100 ms en todos los núcleos", kCuadroDe100ms,
       std::vector<Retencion>{
           {0, kT, kT + 120 * kMs}, {1, kT, kT + 120 * kMs}, {2, kT, kT + 120 * kMs}, {3, kT, kT + 120 * kMs}},
       false, 2},
      {"un cuadro de 100 ms sin vigía", kCuadroDe100ms, std::nullopt, false, 1},
      {"el núcleo retenido 85 ms a la hora del salto", figuras(0, 2, {{kT, kT + 85 * kMs, 2}}),
       std::vector<Retencion>{{5, kT - 10 * kMs, kT + 84 * kMs}}, true, 2},
      {"una retención a otra hora", figuras(0, 2, {{kT, kT + 40 * kMs, 1}}),
       std::vector<Retencion>{{5, kT + 900 * kMs, kT + 990 * kMs}}, false, 0},
      {"una retención corta no explica un salto largo", figuras(0, 2, {{kT, kT + 110 * kMs, 3}}),
       std::vector<Retencion>{{1, kT + 50 * kMs, kT + 75 * kMs}}, false, 1},
      {"tres saltos explicados, el tope",
       figuras(0, 2, {{kT, kT + 40 * kMs, 1}, {kT + 3000 * kMs, kT + 3070 * kMs, 2}}),
       std::vector<Retencion>{{0, kT, kT + 40 * kMs}, {7, kT + 3000 * kMs, kT + 3069 * kMs}}, true, 3},
      {"cuatro saltos explicados pasan del tope",
       figuras(0, 2, {{kT, kT + 70 * kMs, 2}, {kT + 3000 * kMs, kT + 3070 * kMs, 2}}),
       std::vector<Retencion>{{0, kT, kT + 70 * kMs}, {7, kT + 3000 * kMs, kT + 3069 * kMs}}, false, 3},
      {"sin vigía, un cuadro tardío", figuras(0, 2, {{kT, kT + 40 * kMs, 1}}), std::nullopt, true, 1},
      {"sin vigía, un cuadro lento", figuras(1, 40, {}), std::nullopt, true, 1},
      {"sin vigía, dos cuadros tardíos", figuras(0, 2, {{kT, kT + 70 * kMs, 2}}), std::nullopt, false, 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    const auto j = juzgarCuadros(c.est, c.retenciones);
    EXPECT_EQ(j.aceptado, c.aceptado) << j.explicacion;
    EXPECT_EQ(j.admitidos, c.admitidos) << j.explicacion;
  }

  // A skip the canvas kept no times for is never excused, whatever was held back.
  auto sinHora = figuras(0, 2, {{kT, kT + 40 * kMs, 1}});
  sinHora.cuadrosSaltados += 1;
  const auto j = juzgarCuadros(sinHora, std::vector<Retencion>{{0, kT - kMs, kT + 200 * kMs}});
  EXPECT_FALSE(j.aceptado) << j.explicacion;
  // The message says where the allowance came from.
  EXPECT_NE(j.explicacion.find("1 explicados por el núcleo 0 retenido 201.0 ms"), std::string::npos) << j.explicacion;
  EXPECT_NE(j.explicacion.find("1 saltados sin su hora"), std::string::npos) << j.explicacion;
}

// Catches a failed run measured again though the machine does not explain its failure (a retention at another
// time, a slow frame, a rate its skips do not account for), so an intermittent fault passes on a clean retry.
TEST(CuadrosAdmitidos, SoloSeRepiteLoQueUnaRetencionASuHoraExplica) {
  const auto lienzo = [](const char* nombre, EstadisticasRenderLienzo est, double fps = 30) {
    est.fpsReales = fps;
    return pruebas::CuadrosDeLienzo{nombre, est};
  };
  const auto limpio = lienzo("V", figuras(0, 2, {}));
  const auto salto85 = figuras(0, 2, {{kT, kT + 85 * kMs, 2}});
  const Retencion aSuHora{5, kT - 10 * kMs, kT + 84 * kMs};
  const Retencion aOtraHora{5, kT + 900 * kMs, kT + 990 * kMs};
  auto sinHora = figuras(0, 2, {{kT, kT + 40 * kMs, 1}});
  sinHora.cuadrosSaltados += 1;
  struct Caso {
    const char* que;
    std::vector<pruebas::CuadrosDeLienzo> lienzos;
    std::optional<std::vector<Retencion>> retenciones;
    bool repetir;
  };
  const Caso casos[] = {
      {"nada falló", {lienzo("H", salto85, 29), limpio}, std::vector<Retencion>{aSuHora}, false},
      {"un salto y una retención a otra hora",
       {lienzo("H", figuras(0, 2, {{kT, kT + 40 * kMs, 1}})), limpio},
       std::vector<Retencion>{aOtraHora},
       false},
      {"saltos más allá del tope, todos a la hora de una retención",
       {lienzo("H", figuras(0, 2, {{kT, kT + 70 * kMs, 2}, {kT + 3000 * kMs, kT + 3070 * kMs, 2}}), 28), limpio},
       std::vector<Retencion>{{0, kT, kT + 70 * kMs}, {7, kT + 3000 * kMs, kT + 3069 * kMs}},
       true},
      {"ritmo bajo por un salto que una retención explica",
       {lienzo("H", salto85, 28), limpio},
       std::vector<Retencion>{aSuHora, aOtraHora},
       true},
      {"un lienzo explicado, el otro con un salto a otra hora",
       {lienzo("H", salto85, 28), lienzo("V", figuras(0, 2, {{kT + 2000 * kMs, kT + 2040 * kMs, 1}}))},
       std::vector<Retencion>{aSuHora},
       false},
      {"en un lienzo, un salto explicado y otro no",
       {lienzo("H", figuras(0, 2, {{kT, kT + 85 * kMs, 2}, {kT + 2000 * kMs, kT + 2040 * kMs, 1}}), 28), limpio},
       std::vector<Retencion>{aSuHora},
       false},
      {"un cuadro lento con el núcleo retenido a la vez",
       {lienzo("H", kCuadroDe100ms, 28), limpio},
       std::vector<Retencion>{{3, kT - kMs, kT + 101 * kMs}},
       false},
      {"ritmo bajo sin saltos", {lienzo("H", figuras(0, 2, {}), 27), limpio}, std::vector<Retencion>{aSuHora}, false},
      {"ritmo más bajo de lo que sus saltos explican",
       {lienzo("H", salto85, 26), limpio},
       std::vector<Retencion>{aSuHora},
       false},
      {"ritmo por encima del objetivo",
       {lienzo("H", figuras(0, 2, {}), 31), limpio},
       std::vector<Retencion>{aSuHora},
       false},
      {"una retención corta explica un salto largo a medias",
       {lienzo("H", figuras(0, 2, {{kT, kT + 110 * kMs, 3}})), limpio},
       std::vector<Retencion>{{1, kT + 50 * kMs, kT + 75 * kMs}},
       false},
      {"un salto sin su hora",
       {lienzo("H", sinHora), limpio},
       std::vector<Retencion>{{0, kT - kMs, kT + 200 * kMs}},
       false},
      {"sin vigía", {lienzo("H", salto85, 28), limpio}, std::nullopt, false},
      {"vigía sin retenciones", {lienzo("H", salto85, 28), limpio}, std::vector<Retencion>{}, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    const auto r = pruebas::decidirRepeticion(c.lienzos, c.retenciones);
    EXPECT_EQ(r.repetir, c.repetir) << r.motivo;
  }

  // The log says which failure each retention explained, and which one nothing did.
  const auto mixto = pruebas::decidirRepeticion(casos[4].lienzos, casos[4].retenciones);
  EXPECT_NE(mixto.motivo.find("H: salto de 2 a 5000.000000 s (+85.0 ms): 2 explicados por el núcleo 5 retenido 94.0 ms "
                              "desde 4999.990000 s; 28.0 fps, faltan 2 cuadros y sus saltos explicados suman 2 · V: "
                              "salto de 1 a 5002.000000 s (+40.0 ms): ninguna retención a esa hora (sin explicar)"),
            std::string::npos)
      << mixto.motivo;
  EXPECT_EQ(pruebas::decidirRepeticion(casos[0].lienzos, casos[0].retenciones).motivo, "");
}

// Catches a watcher that reads the program's own real-time work as the machine holding a core back: a
// thread at the program's priority busy on one core for 120 ms used to show as a 120 ms retention there.
TEST(CuadrosAdmitidos, UnHiloDelProgramaOcupadoNoEsUnaRetencion) {
  if (!pruebas::tiempoRealPosible()) GTEST_SKIP() << "this process may not take real-time priority here";
  pruebas::VigiaNucleos vigia(20ms);
  ASSERT_TRUE(vigia.vigilando());
  int nucleo = -1;
  std::uint64_t desde = 0, hasta = 0;
  std::thread ocupado([&] {
    nucleo = sched_getcpu();
    cpu_set_t uno;
    CPU_ZERO(&uno);
    CPU_SET(nucleo, &uno);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof(uno), &uno), 0);
    ASSERT_TRUE(plataforma::intentarTiempoReal());
    desde = plataforma::ahoraNs();
    ocupar(120ms);
    hasta = plataforma::ahoraNs();
  });
  ocupado.join();
  for (const auto& r : vigia.retenciones()) {
    // Only the machine itself could hold the core a long while during exactly that span.
    const bool entonces = r.nucleo == nucleo && r.hastaNs > desde && r.desdeNs < hasta;
    EXPECT_FALSE(entonces && r.duracion() >= 60ms)
        << "núcleo " << r.nucleo << " retenido " << r.duracion().count() << " µs mientras el hilo trabajaba";
  }
}

// Catches a render regression that passes: a canvas whose render thread takes 100 ms over one frame fails
// the check, with the cores watched as the self-test watches them (or without, where that cannot be).
TEST(CuadrosAdmitidos, UnCuadroLentoDeVerdadNoSeAdmite) {
  std::optional<pruebas::VigiaNucleos> vigia;
  if (pruebas::tiempoRealPosible()) vigia.emplace(20ms);
  auto lienzo = std::make_shared<LienzoRender>(Orientacion::horizontal, FormatoVideo{64, 36, 30});
  auto escena = std::make_shared<EscenaRender>("Escena", Tamano{64, 36});
  escena->agregar(std::make_shared<pruebas::FuenteColorPrueba>(plataforma::ColorRGBA{1, 0, 0, 1}, Tamano{64, 36}));
  lienzo->cambiarEscena(escena);
  std::atomic<int> cuadros{0};
  lienzo->suscribir(FormatoPixelComposicion::bgra, false, [&](std::shared_ptr<plataforma::BufferPixeles>, double) {
    // One frame's work on the render thread takes 100 ms.
    if (++cuadros == 10) ocupar(100ms);
  });
  lienzo->iniciar();
  ASSERT_TRUE(pruebas::esperarQue([&] { return cuadros.load() >= 20; }, 20s));
  lienzo->detener();
  const auto est = lienzo->estadisticas();
  std::optional<std::vector<Retencion>> retenciones;
  if (vigia && vigia->vigilando()) retenciones = vigia->retenciones();
  vigia.reset();

  EXPECT_GE(est.cuadrosLentos, 1);
  EXPECT_GE(est.tiempoRenderPeorMs, 100);
  EXPECT_GE(est.cuadrosSaltados, 2);
  ASSERT_GE(est.saltosGuardados, 1u);
  const auto j = juzgarCuadros(est, retenciones);
  EXPECT_FALSE(j.aceptado) << j.explicacion;
}

}  // namespace
}  // namespace travia

#include "platform/env/SenalesTerminar.h"

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "testing/Esperar.h"
#include "testing/ProcesoHijo.h"
#include "testing/RecursosPrueba.h"

namespace travia::plataforma {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kMensaje = "no terminó a tiempo";

// The time the child has to end in order after the request. Under a sanitizer its orderly exit (static
// destructors, the sanitizer's own report and teardown) takes longer than the 400 ms the other cases use,
// and on a busy machine longer still; the case checks that such an end is not cut, not how fast it is.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr auto kPlazoEnOrden = std::chrono::milliseconds(8000);
#else
constexpr auto kPlazoEnOrden = std::chrono::milliseconds(400);
#endif

// Runs only inside the child the next test starts. Its main thread either never ends (stuck in a long
// start), asks for more time once the request comes or before it (an end the operator began), holds a
// reservation of time (recordings run) or has let it go, or ends in order as soon as it is asked to.
TEST(SenalesTerminarHijo, Vigila) {
  const char* caso = std::getenv("TRAVIA_VIGIA_HIJO");
  if (!caso) GTEST_SKIP() << "solo dentro del proceso al que se pide terminar";
  const std::string modo = caso;
  bloquearSenalesTerminar();
  static std::atomic<bool> pedido{false};
  vigilarSenalesTerminar([](int) { pedido = true; }, modo == "en orden" ? kPlazoEnOrden : 400ms,
                         [] { std::fprintf(stderr, "%s\n", kMensaje); });
  if (modo == "prorroga previa") prorrogarTerminar(3000ms);
  std::optional<ReservaPlazoTerminar> reserva;
  if (modo == "reserva" || modo == "reserva soltada") reserva.emplace(2500ms);
  if (modo == "reserva soltada") reserva.reset();
  std::printf("listo\n");
  std::fflush(stdout);
  while (!pedido) std::this_thread::sleep_for(5ms);
  if (modo == "en orden") std::exit(0);
  if (modo == "prorroga") prorrogarTerminar(2500ms);
  for (;;) std::this_thread::sleep_for(1s);  // stuck: only the watcher can end the process
}

// The end request is honoured whatever the main thread does: a stuck program still ends once its time is
// up, with a line that says so; one that asked for more time, before the request or after it, gets it; one
// that ends in order is not cut.
TEST(SenalesTerminar, ElPedidoDeTerminarSeCumpleAunqueElProgramaEsteAtascado) {
  struct Caso {
    const char* modo;
    int codigo;
    std::chrono::milliseconds minimo, maximo;
    bool mensaje;
  };
  const Caso casos[] = {
      {"atascado", 128 + SIGTERM, 350ms, 2400ms, true},
      {"prorroga", 128 + SIGTERM, 2400ms, 4500ms, true},
      // Catches a request that cuts short the time an end already under way was given.
      {"prorroga previa", 128 + SIGTERM, 2000ms, 4500ms, true},
      // Catches a grant for recordings that only a busy main thread could have asked for: held, it is given
      // by the watcher itself; let go, the request has its own time again.
      {"reserva", 128 + SIGTERM, 2400ms, 4500ms, true},
      {"reserva soltada", 128 + SIGTERM, 350ms, 2400ms, true},
      {"en orden", 0, 0ms, kPlazoEnOrden + 1600ms, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.modo);
    pruebas::CarpetaTemporal tmp("travia-vigia");
    const auto registro = tmp.ruta() / "salida.txt";
    pruebas::OpcionesProceso o;
    o.argumentos = {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=SenalesTerminarHijo.Vigila"};
    o.entorno = {{"TRAVIA_VIGIA_HIJO", c.modo}};
    o.salida = registro;
    auto hijo = pruebas::ProcesoHijo::lanzar(o);
    ASSERT_TRUE(hijo) << hijo.error();
    ASSERT_TRUE(
        pruebas::esperarQue([&] { return pruebas::leerArchivo(registro).find("listo") != std::string::npos; }, 30s))
        << pruebas::leerArchivo(registro);
    const auto antes = std::chrono::steady_clock::now();
    const auto codigo = hijo->terminar(10s);
    const auto tardo = std::chrono::steady_clock::now() - antes;
    ASSERT_TRUE(codigo.has_value()) << "still running 10 s after SIGTERM";
    EXPECT_EQ(*codigo, c.codigo);
    EXPECT_GE(tardo, c.minimo);
    EXPECT_LT(tardo, c.maximo);
    const auto salida = pruebas::leerArchivo(registro);
    EXPECT_EQ(salida.find(kMensaje) != std::string::npos, c.mensaje) << salida;
  }
}

}  // namespace
}  // namespace travia::plataforma

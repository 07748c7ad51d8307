#include "platform/queues/VerificadorSecuencia.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/queues/ColaPrincipal.h"
#include "platform/queues/ColaSerie.h"
#include "testing/ContratosPrograma.h"
#include "testing/ProcesoHijo.h"
#include "testing/RecursosPrueba.h"

namespace travia::plataforma {
namespace {

TEST(VerificadorSecuencia, SeAtaALaPrimeraColaQueLoUsa) {
  ColaSerie render("Quelmara.Composicion.Horizontal");
  ColaSerie otra("quelmara.prueba.otra");
  VerificadorSecuencia verificador;
  bool enRender = false, enOtra = true;
  render.sync([&] { enRender = verificador.enSecuencia(); });
  otra.sync([&] { enOtra = verificador.enSecuencia(); });
  EXPECT_TRUE(enRender);
  EXPECT_FALSE(enOtra);
  EXPECT_FALSE(verificador.enSecuencia()) << "the test thread is not the render queue";
  render.sync([&] { enRender = verificador.enSecuencia(); });
  EXPECT_TRUE(enRender);

  // Handed over: the next user owns it.
  verificador.desvincular();
  EXPECT_TRUE(verificador.enSecuencia());
  render.sync([&] { enRender = verificador.enSecuencia(); });
  EXPECT_FALSE(enRender);
}

TEST(VerificadorSecuencia, LaColaPrincipalBombeadaDesdeOtroHiloSigueSiendoLaMisma) {
  auto bucle = std::make_shared<BucleAsioPrincipal>();
  auto previo = ColaPrincipal::instalar(bucle);
  VerificadorSecuencia verificador;
  int dentro = 0;
  ColaPrincipal::async([&] { dentro += verificador.enSecuencia(); });
  bucle->procesarPendientes();
  std::thread([&] {
    ColaPrincipal::async([&] { dentro += verificador.enSecuencia(); });
    bucle->procesarPendientes();
  }).join();
  EXPECT_EQ(dentro, 2);
  bucle->detener();
  ColaPrincipal::instalar(previo);
}

struct ConContrato {
  void tocar() { TRAVIA_COMPROBAR_SECUENCIA(secuencia_); }
  TRAVIA_VERIFICADOR_SECUENCIA(secuencia_);
};

TEST(VerificadorSecuenciaMuerte, ElMacroAbortaFueraDeSecuencia) {
#if defined(TRAVIA_COMPROBAR_HILOS)
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ConContrato objeto;
  objeto.tocar();
  EXPECT_DEATH(std::thread([&] { objeto.tocar(); }).join(), "contrato de hilo incumplido: «secuencia_»");
#else
  static_assert(sizeof(ConContrato) == 1, "the checker must cost nothing when off");
  ConContrato objeto;
  objeto.tocar();
  std::thread([&] { objeto.tocar(); }).join();
#endif
}

#if defined(TRAVIA_COMPROBAR_HILOS)
// Runs the program that breaks a contract at two places and goes on (not a test, so not strict), its standard
// error kept in `registro`.
std::expected<pruebas::ResultadoProceso, std::string> ejecutarHijoQueIncumple(const std::filesystem::path& registro) {
  pruebas::OpcionesProceso o;
  o.argumentos = {(pruebas::carpetaBuild() / "bin" / "travia_contrato_incumplido").string()};
  o.salida = registro;
  return pruebas::ejecutarProceso(o, std::chrono::seconds(30));
}
#endif

// Catches a contract slip that ends the program a user runs (a live show on air): there it is told once
// per place, with the contract and the thread, and the program runs on to its end. Tests abort (above).
TEST(VerificadorSecuencia, FueraDeLasPruebasUnIncumplimientoSeInformaUnaVezYElProgramaSigue) {
#if defined(TRAVIA_COMPROBAR_HILOS)
  EXPECT_TRUE(contratosEstrictos()) << "every test executable aborts at the first breach";
  pruebas::CarpetaTemporal tmp("travia-contrato");
  const auto registro = tmp.ruta() / "errores.txt";
  auto r = ejecutarHijoQueIncumple(registro);
  ASSERT_TRUE(r) << r.error();
  const auto errores = pruebas::leerArchivo(registro);
  EXPECT_EQ(r->codigo, 0) << errores;
  EXPECT_EQ(r->salida, "sigue\n");
  std::istringstream lineas(errores);
  std::vector<std::string> informes;
  for (std::string l; std::getline(lineas, l);) informes.push_back(l);
  ASSERT_EQ(informes.size(), 2u) << "one line for each of the two places, though each broke twice\n" << errores;
  for (const auto& l : informes) {
    SCOPED_TRACE(l);
    EXPECT_NE(l.find("ContratoIncumplido_hijo.cpp:"), std::string::npos);
    EXPECT_NE(l.find("contrato de hilo incumplido: «secuencia_» usado desde el hilo «intruso»"), std::string::npos);
    EXPECT_NE(l.find("el programa sigue"), std::string::npos);
  }
  EXPECT_NE(informes[0], informes[1]) << "each place tells its own line";
#else
  GTEST_SKIP() << "los contratos de hilo se comprueban solo con TRAVIA_COMPROBAR_HILOS";
#endif
}

// Catches a test of the program that passes while the program broke a thread contract: the check every such
// test applies to the program's standard error sees the breaches a child that is not a test told and went on
// past, and only those; a log that was never written fails too.
TEST(VerificadorSecuencia, LaComprobacionDeLosRegistrosDelProgramaVeLosIncumplimientosDeUnHijo) {
#if defined(TRAVIA_COMPROBAR_HILOS)
  pruebas::CarpetaTemporal tmp("travia-contrato-registro");
  const auto hijo = tmp.ruta() / "hijo.txt";
  auto r = ejecutarHijoQueIncumple(hijo);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->codigo, 0) << "the child goes on past its breaches";
  // What the program prints on a good run: its own lines, warnings among them.
  const auto limpio = tmp.ruta() / "limpio.txt";
  std::ofstream(limpio) << "12:00:01 en marcha\n12:00:02 aviso: La escena «B» no muestra «A», que ya la contiene.\n"
                           "Quelmara Travia: señal 15 recibida, terminando\n";
  struct Caso {
    const char* nombre;
    std::filesystem::path registro;
    bool pasa;
    int lineas;  // breach lines named in the failure
  };
  const Caso casos[] = {
      {"un hijo que incumple en dos sitios", hijo, false, 2},
      {"un programa que solo avisa", limpio, true, 0},
      {"un registro que no existe", tmp.ruta() / "nunca.txt", false, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const auto resultado = pruebas::sinContratosIncumplidos(c.registro);
    EXPECT_EQ(static_cast<bool>(resultado), c.pasa) << resultado.message();
    const std::string mensaje = resultado.message();
    int lineas = 0;
    for (auto p = mensaje.find("ContratoIncumplido_hijo.cpp:"); p != std::string::npos;
         p = mensaje.find("ContratoIncumplido_hijo.cpp:", p + 1))
      ++lineas;
    EXPECT_EQ(lineas, c.lineas) << mensaje;
  }
#else
  GTEST_SKIP() << "los contratos de hilo se comprueban solo con TRAVIA_COMPROBAR_HILOS";
#endif
}

}  // namespace
}  // namespace travia::plataforma

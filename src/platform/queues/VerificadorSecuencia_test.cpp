#include "platform/queues/VerificadorSecuencia.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "platform/queues/ColaPrincipal.h"
#include "platform/queues/ColaSerie.h"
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

// Catches a contract slip that ends the program a user runs (a live show on air): there it is told once
// per place, with the contract and the thread, and the program runs on to its end. Tests abort (above).
TEST(VerificadorSecuencia, FueraDeLasPruebasUnIncumplimientoSeInformaUnaVezYElProgramaSigue) {
#if defined(TRAVIA_COMPROBAR_HILOS)
  EXPECT_TRUE(contratosEstrictos()) << "every test executable aborts at the first breach";
  pruebas::CarpetaTemporal tmp("travia-contrato");
  pruebas::OpcionesProceso o;
  o.argumentos = {(pruebas::carpetaBuild() / "bin" / "travia_contrato_incumplido").string()};
  o.salida = tmp.ruta() / "errores.txt";
  auto r = pruebas::ejecutarProceso(o, std::chrono::seconds(30));
  ASSERT_TRUE(r) << r.error();
  const auto errores = pruebas::leerArchivo(o.salida);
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

}  // namespace
}  // namespace travia::plataforma

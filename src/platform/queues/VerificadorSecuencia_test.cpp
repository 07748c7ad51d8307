#include "platform/queues/VerificadorSecuencia.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/queues/ColaPrincipal.h"
#include "platform/queues/ColaSerie.h"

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

}  // namespace
}  // namespace travia::plataforma

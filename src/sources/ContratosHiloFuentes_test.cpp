// The option lists ask servers and walk the machine, so they are never made on the main queue: a debug build
// stops where one is.
#include <gtest/gtest.h>

#include <memory>

#include "platform/queues/ColaPrincipal.h"
#include "sources/ListasCaptura.h"

namespace travia {
namespace {

TEST(ContratosHiloFuentes, UnaListaDeOpcionesPedidaEnLaColaPrincipalDetieneElPrograma) {
#if defined(TRAVIA_COMPROBAR_HILOS)
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto bucle = std::make_shared<plataforma::BucleAsioPrincipal>();
  auto previo = plataforma::ColaPrincipal::instalar(bucle);
  const ConsultaListaCaptura consulta{};
  // Off the main queue, as the catalogue's own queues ask.
  (void)ListasCaptura::producir(OrigenOpcionesCaptura::fuentesTipograficas, consulta);
  EXPECT_DEATH(
      {
        plataforma::ColaPrincipal::async(
            [&] { (void)ListasCaptura::producir(OrigenOpcionesCaptura::fuentesTipograficas, consulta); });
        bucle->procesarPendientes();
      },
      "contrato de hilo incumplido: «ListasCaptura::producir» puede bloquear y se llamó en la cola principal");
  bucle->detener();
  plataforma::ColaPrincipal::instalar(previo);
#else
  GTEST_SKIP() << "los contratos de hilo se comprueban solo con TRAVIA_COMPROBAR_HILOS";
#endif
}

}  // namespace
}  // namespace travia

// The option lists ask servers and walk the machine, so they are never made on the main queue: a debug build
// stops where one is.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "platform/queues/ColaPrincipal.h"
#include "sources/CatalogoFuentes.h"
#include "sources/ListasCaptura.h"
#include "sources/content/FuenteColor.h"
#include "sources/content/FuenteImagen.h"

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

// A source is started and stopped by the engine's thread alone, which the base
// class checks once for every source: one that inherits iniciar and one with
// its own both stop a debug build when a second thread starts or stops them.
TEST(ContratosHiloFuentesMuerte, IniciarODetenerFueraDelHiloDelMotorDetienenElPrograma) {
#if defined(TRAVIA_COMPROBAR_HILOS)
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto color = std::make_shared<FuenteColor>(std::string(CatalogoFuentes::color), DiccionarioAjustes{});
  const auto imagen = FuenteImagen::crear(std::string(CatalogoFuentes::imagen), DiccionarioAjustes{});
  const std::pair<const char*, std::function<void()>> operaciones[] = {
      {"color iniciar", [&] { color->iniciar(); }},
      {"color detener", [&] { color->detener(); }},
      {"imagen iniciar", [&] { imagen->iniciar(); }},
      {"imagen detener", [&] { imagen->detener(); }},
  };
  for (const auto& [nombre, operacion] : operaciones) {
    SCOPED_TRACE(nombre);
    operacion();  // on its own thread: fine
    EXPECT_DEATH(std::thread(operacion).join(),
                 "FuenteCapturaBase\\.cpp:[0-9]+: contrato de hilo incumplido: «principal_»");
  }
#else
  GTEST_SKIP() << "los contratos de hilo se comprueban solo con TRAVIA_COMPROBAR_HILOS";
#endif
}

}  // namespace
}  // namespace travia

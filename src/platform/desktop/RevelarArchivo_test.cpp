// The reveal against a real session bus: a private dbus-daemon, with and without a file browser on it.
#include "platform/desktop/RevelarArchivo.h"

#include <gtest/gtest.h>

#include "platform/queues/ColaPrincipal.h"
#include "testing/desktop/EscritorioPrueba.h"

namespace travia::plataforma {
namespace {

using namespace std::chrono_literals;

TEST(RevelarArchivo, SeleccionaElArchivoEnElNavegadorDelEscritorioOAbreSuCarpeta) {
  pruebas::BusSesionPrueba bus;
  ASSERT_TRUE(bus.listo());
  pruebas::CarpetaTemporal tmp("travia-revelar");
  const auto archivo = tmp.ruta() / "2026-12-16 13-00-00 vertical.mp4";
  {
    // No file browser on the bus: the call gives up within its wait and the folder is offered instead.
    const auto antes = std::chrono::steady_clock::now();
    EXPECT_NE(revelarArchivo(archivo, 500ms), RevelacionArchivo::seleccionado);
    EXPECT_LT(std::chrono::steady_clock::now() - antes, 5s);
  }
  pruebas::NavegadorArchivosFalso navegador(bus.direccion());
  EXPECT_EQ(revelarArchivo(archivo), RevelacionArchivo::seleccionado);
  // The browser gets the file's own URI, blanks escaped.
  EXPECT_EQ(navegador.pedidos(),
            std::vector<std::string>{"file://" + tmp.ruta().string() + "/2026-12-16%2013-00-00%20vertical.mp4"});
  // Both canvases' files of one recording go in one request, in order.
  EXPECT_EQ(revelarArchivos({tmp.ruta() / "2026-12-16 13-00-00 horizontal.mp4", archivo}),
            RevelacionArchivo::seleccionado);
  EXPECT_EQ(navegador.pedidos(),
            (std::vector<std::string>{"file://" + tmp.ruta().string() + "/2026-12-16%2013-00-00%20vertical.mp4",
                                      "file://" + tmp.ruta().string() + "/2026-12-16%2013-00-00%20horizontal.mp4",
                                      "file://" + tmp.ruta().string() + "/2026-12-16%2013-00-00%20vertical.mp4"}));
}

// The reveal may wait seconds for the bus; asked on the main queue it would freeze the window, so a debug
// build stops there before it touches the bus.
TEST(RevelarArchivo, PedidoEnLaColaPrincipalDetieneElPrograma) {
#if defined(TRAVIA_COMPROBAR_HILOS)
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto bucle = std::make_shared<BucleAsioPrincipal>();
  auto previo = ColaPrincipal::instalar(bucle);
  EXPECT_DEATH(
      {
        ColaPrincipal::async([] { revelarArchivo("/nada/grabacion.mp4", 1ms); });
        bucle->procesarPendientes();
      },
      "contrato de hilo incumplido: «revelarArchivo» puede bloquear y se llamó en la cola principal");
  bucle->detener();
  ColaPrincipal::instalar(previo);
#else
  GTEST_SKIP() << "los contratos de hilo se comprueban solo con TRAVIA_COMPROBAR_HILOS";
#endif
}

}  // namespace
}  // namespace travia::plataforma

// The reveal against a real session bus: a private dbus-daemon, with and without a file browser on it.
#include "platform/desktop/RevelarArchivo.h"

#include <gtest/gtest.h>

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
}

}  // namespace
}  // namespace travia::plataforma

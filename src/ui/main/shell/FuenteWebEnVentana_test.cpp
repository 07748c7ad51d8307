// The web-page source inside the application with its window: the page lives
// on the main queue, which the window runs on Qt's loop.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/MotorTravia.h"
#include "foundation/documents/Coleccion.h"
#include "testing/RecursosPrueba.h"
#include "testing/image/ImagenesPrueba.h"
#include "testing/ui/EntornoUI.h"
#include "testing/web/EntornoWebPrueba.h"

namespace travia {
namespace {

using namespace std::chrono_literals;

// Before main(): the engine has to be ready before the test's Qt application exists.
const bool kPreparado = (pruebas::prepararWebPrueba(), true);

TEST(FuenteWebEnVentana, LaPaginaSeVeConLaColaPrincipalDeLaVentana) {
  ASSERT_TRUE(kPreparado);
  pruebas::CarpetaTemporal carpeta("travia-web-ventana");
  std::ofstream(carpeta.ruta() / "a.html")
      << R"(<!doctype html><html><body><div style="width:100px;height:50px;background:#e01010"></div></body></html>)";
  auto coleccion = Coleccion::inicial();
  DefinicionFuente web{.tipo = "navegador", .nombre = "Marcador"};
  web.ajustes = {{"archivo_local", ValorAjuste::booleano(true)},
                 {"archivo", ValorAjuste::texto((carpeta.ruta() / "a.html").string())},
                 {"ancho", ValorAjuste::numero(320)},
                 {"alto", ValorAjuste::numero(240)}};
  coleccion.fuentes.push_back(web);
  DefinicionElemento elemento;
  elemento.fuente = web.id;
  coleccion.escenas[0].elementos.push_back(elemento);

  pruebas::EntornoUI e({}, coleccion);
  std::shared_ptr<FuenteMedios> fuente;
  ASSERT_TRUE(pruebas::EntornoUI::esperar([&] { return (fuente = e.motor().fuenteViva(web.id)) != nullptr; }, 30s));
  // Drawn with the page's top left at the top left: red there, clear beside it.
  ASSERT_TRUE(pruebas::EntornoUI::esperar(
      [&] {
        auto imagen = fuente->imagenActual();
        if (!imagen) return false;
        auto b = pruebas::renderBGRA(*imagen, 320, 240);
        return b && pruebas::pixel(*b, 10, 230)[2] > 200 && pruebas::pixel(*b, 300, 10)[3] == 0;
      },
      30s));
}

}  // namespace
}  // namespace travia

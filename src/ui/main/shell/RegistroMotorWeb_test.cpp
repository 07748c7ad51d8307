// The program with its window and a web page source, run as the operator runs it: the browser engine's own
// log stays off standard error unless TRAVIA_REGISTRO_WEB asks for it, and the program's own lines still
// reach it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "foundation/documents/Coleccion.h"
#include "foundation/documents/Perfil.h"
#include "testing/ContratosPrograma.h"
#include "testing/EntornoPrueba.h"
#include "testing/Esperar.h"
#include "testing/ProcesoHijo.h"
#include "testing/RecursosPrueba.h"
#include "testing/ui/EntornoUI.h"
#include "testing/web/EntornoWebPrueba.h"

namespace travia {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whether the engine runs a page process (forked by its zygote, below the program's child) for this test.
bool hayProcesoPagina() {
  for (const auto& p : pruebas::procesosDescendientes()) {
    if (p.nivel >= 3 && p.orden.find("QtWebEngineProcess") != std::string::npos) return true;
  }
  return false;
}

// A data folder whose show holds a web page that writes to its console.
void prepararDatos(const fs::path& datos) {
  const auto pagina = datos / "pagina.html";
  std::ofstream(pagina) << R"(<!doctype html><html><body style="background:#e01010">)"
                        << R"(<script>console.error("linea de la pagina")</script></body></html>)";
  pruebas::EntornoPrueba entorno{{"TRAVIA_DATOS", datos.string()}};
  ASSERT_TRUE(pruebas::EntornoUI::perfilPequeno().guardar());
  Coleccion c = Coleccion::inicial();
  DefinicionFuente web{.tipo = "navegador", .nombre = "Pagina"};
  web.ajustes = {{"archivo_local", ValorAjuste::booleano(true)},
                 {"archivo", ValorAjuste::texto(pagina.string())},
                 {"ancho", ValorAjuste::numero(320)},
                 {"alto", ValorAjuste::numero(240)}};
  c.fuentes.push_back(web);
  c.escenas[0].elementos.push_back({.fuente = web.id});
  ASSERT_TRUE(c.guardar());
}

// Catches the engine's start-up report, Qt's notes on the engine's types, the pages' console and Chromium's
// own lines on standard error at every start with a web source.
TEST(RegistroMotorWeb, ConUnaPaginaSoloSaleLoDelPrograma) {
  pruebas::CarpetaTemporal carpeta("travia-registro-web");
  const auto datos = carpeta.ruta() / "datos";
  const auto tiempo = carpeta.ruta() / "xdg";
  fs::create_directories(datos);
  fs::create_directories(tiempo);
  ::chmod(tiempo.c_str(), 0700);
  prepararDatos(datos);
  if (HasFatalFailure()) return;

  for (const bool registro : {false, true}) {
    SCOPED_TRACE(registro ? "con TRAVIA_REGISTRO_WEB" : "sin TRAVIA_REGISTRO_WEB");
    const auto salida = carpeta.ruta() / (registro ? "con.txt" : "sin.txt");
    pruebas::OpcionesProceso opciones;
    opciones.argumentos = {(pruebas::carpetaBuild() / "bin" / "travia").string()};
    opciones.entorno = {{"TRAVIA_DATOS", datos.string()},
                        {"QT_QPA_PLATFORM", "offscreen"},
                        {"QTWEBENGINE_DISABLE_SANDBOX", "1"},
                        {"XDG_RUNTIME_DIR", tiempo.string()},
                        {"XDG_CONFIG_HOME", (carpeta.ruta() / "config").string()},
                        {"TRAVIA_IDIOMA", "es"}};
    opciones.quitarEntorno = {"TRAVIA_REGISTRO_WEB", "QT_LOGGING_RULES", "QTWEBENGINE_CHROMIUM_FLAGS",
                              "TRAVIA_FALTANTES",    "TRAVIA_PRUEBA",    "TRAVIA_ABRIR_VISTA",
                              "TRAVIA_SIN_VENTANA"};
    if (registro) opciones.entorno.emplace_back("TRAVIA_REGISTRO_WEB", "1");
    opciones.salida = salida;
    auto proceso = pruebas::ProcesoHijo::lanzar(opciones);
    ASSERT_TRUE(proceso.has_value()) << proceso.error();
    // The page runs: the engine has started and loaded it.
    ASSERT_TRUE(pruebas::esperarQue(hayProcesoPagina, 60s)) << pruebas::leerArchivo(salida);
    if (registro) {
      ASSERT_TRUE(pruebas::esperarQue(
          [&] { return pruebas::leerArchivo(salida).find("linea de la pagina") != std::string::npos; }, 60s))
          << pruebas::leerArchivo(salida);
    }
    const auto codigo = proceso->terminar(20s);
    EXPECT_TRUE(pruebas::sinContratosIncumplidos(salida));
    ASSERT_TRUE(codigo.has_value()) << pruebas::leerArchivo(salida);
    EXPECT_EQ(*codigo, 0);
    const std::string texto = pruebas::leerArchivo(salida);
    // The program's own line on the end request, and nothing else unless asked for.
    const std::string propia = "Quelmara Travia: señal 15 recibida, terminando\n";
    if (registro) {
      EXPECT_NE(texto.find(propia), std::string::npos) << texto;
      EXPECT_NE(texto.find("Init Parameters"), std::string::npos) << texto;
    } else {
      EXPECT_EQ(texto, propia);
    }
  }
}

}  // namespace
}  // namespace travia

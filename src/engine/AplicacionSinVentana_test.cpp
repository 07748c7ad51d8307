#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "foundation/documents/Coleccion.h"
#include "foundation/documents/Perfil.h"
#include "sources/CatalogoFuentes.h"
#include "testing/EntornoPrueba.h"
#include "testing/ProcesoHijo.h"
#include "testing/RecursosPrueba.h"
#include "testing/sound/ServidorSonidoPrueba.h"

namespace travia {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits, bounded, until the file holds the text.
bool esperarTexto(const fs::path& archivo, const std::string& texto, std::chrono::milliseconds limite) {
  const auto fin = std::chrono::steady_clock::now() + limite;
  while (std::chrono::steady_clock::now() < fin) {
    if (pruebas::leerArchivo(archivo).find(texto) != std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// The number written right after the last `marca` in the text; -1000 when there is none.
double numeroTras(const std::string& texto, const std::string& marca) {
  const auto pos = texto.rfind(marca);
  if (pos == std::string::npos) return -1000;
  try {
    return std::stod(texto.substr(pos + marca.size()));
  } catch (const std::exception&) {
    return -1000;
  }
}

// The program without a window runs the saved show on the machine's sound
// server: both canvases render and the mixer mixes the microphone (the
// server's test tone) until SIGTERM, which ends it in order and quickly,
// leaving both documents as they were.
TEST(AplicacionSinVentana, CorreLaMuestraYTerminaEnOrdenConSIGTERM) {
  auto sonido = pruebas::ServidorSonidoPrueba::iniciar();
  ASSERT_TRUE(sonido.has_value()) << sonido.error();
  pruebas::CarpetaTemporal datos("travia-app");
  Coleccion coleccion;
  Perfil perfil;
  {
    pruebas::EntornoPrueba entorno{{"TRAVIA_DATOS", datos.ruta().string()}};
    perfil.video.horizontal = {320, 180, 30};
    perfil.video.vertical = {180, 320, 30};
    perfil.audio.escritorio = "";
    perfil.audio.microfono = "predeterminado";
    ASSERT_TRUE(perfil.guardar());
    coleccion = Coleccion::inicial();
    ASSERT_TRUE(coleccion.guardar());
  }
  const auto registro = datos.ruta() / "registro.txt";
  pruebas::OpcionesProceso opciones;
  opciones.argumentos = {(pruebas::carpetaBuild() / "bin" / "travia").string()};
  opciones.entorno = {{"TRAVIA_DATOS", datos.ruta().string()},
                      {"PULSE_SERVER", (*sonido)->direccion()},
                      {"TRAVIA_SIN_VENTANA", "1"}};
  opciones.salida = registro;
  auto proceso = pruebas::ProcesoHijo::lanzar(opciones);
  ASSERT_TRUE(proceso.has_value()) << proceso.error();
  ASSERT_TRUE(esperarTexto(registro, "en marcha", 20s)) << pruebas::leerArchivo(registro);
  std::this_thread::sleep_for(1s);  // the show runs for a while

  const auto antes = std::chrono::steady_clock::now();
  const auto codigo = proceso->terminar(2s);
  ASSERT_TRUE(codigo.has_value()) << "no terminó en 2 s\n" << pruebas::leerArchivo(registro);
  EXPECT_LT(std::chrono::steady_clock::now() - antes, 2s);
  EXPECT_EQ(*codigo, 0);

  const auto salida = pruebas::leerArchivo(registro);
  EXPECT_GT(numeroTras(salida, "lienzo horizontal "), 10) << salida;
  EXPECT_GT(numeroTras(salida, "lienzo vertical "), 10) << salida;
  EXPECT_GT(numeroTras(salida, "cuadros, "), 10) << salida;  // audio blocks mixed
  if (CatalogoFuentes::constructorRegistrado(CatalogoFuentes::entradaAudio)) {
    EXPECT_GT(numeroTras(salida, "pico "), -40) << salida;
  }
  EXPECT_EQ(salida.find("aviso"), std::string::npos) << salida;
  pruebas::EntornoPrueba entorno{{"TRAVIA_DATOS", datos.ruta().string()}};
  EXPECT_EQ(Coleccion::cargar(), coleccion);
  EXPECT_EQ(Perfil::cargar(), perfil);
}

}  // namespace
}  // namespace travia

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "foundation/documents/Coleccion.h"
#include "foundation/documents/Perfil.h"
#include "sources/CatalogoFuentes.h"
#include "testing/ContratosPrograma.h"
#include "testing/EntornoPrueba.h"
#include "testing/Esperar.h"
#include "testing/ProcesoHijo.h"
#include "testing/RecursosPrueba.h"
#include "testing/sound/ServidorSonidoPrueba.h"

namespace travia {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Waits, bounded, until the file holds the text.
bool esperarTexto(const fs::path& archivo, const std::string& texto, std::chrono::milliseconds limite) {
  return pruebas::esperarQue([&] { return pruebas::leerArchivo(archivo).find(texto) != std::string::npos; }, limite);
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

// Saves the first collection and a profile of small canvases without desktop sound in `datos`, with the
// microphone named (none: ""); false when either could not be written.
bool guardarMuestraPequena(const fs::path& datos, const std::string& microfono, bool verticalActivo) {
  pruebas::EntornoPrueba entorno{{"TRAVIA_DATOS", datos.string()}};
  Perfil perfil;
  perfil.video.horizontal = {320, 180, 30};
  perfil.video.vertical = {180, 320, 30};
  perfil.video.verticalActivo = verticalActivo;
  perfil.audio.escritorio = "";
  perfil.audio.microfono = microfono;
  return perfil.guardar() && Coleccion::inicial().guardar();
}

// The program without a window on the documents in `datos`, on the sound server at `servidorSonido` (none:
// no PULSE_SERVER of the test's), its output to `datos`/registro.txt.
pruebas::OpcionesProceso programaSinVentana(const fs::path& datos, const std::string& servidorSonido) {
  pruebas::OpcionesProceso o;
  o.argumentos = {(pruebas::carpetaBuild() / "bin" / "travia").string()};
  o.entorno = {{"TRAVIA_DATOS", datos.string()}, {"TRAVIA_SIN_VENTANA", "1"}};
  if (!servidorSonido.empty()) o.entorno.emplace_back("PULSE_SERVER", servidorSonido);
  o.salida = datos / "registro.txt";
  return o;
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
  const auto opciones = programaSinVentana(datos.ruta(), (*sonido)->direccion());
  const auto registro = opciones.salida;
  auto proceso = pruebas::ProcesoHijo::lanzar(opciones);
  ASSERT_TRUE(proceso.has_value()) << proceso.error();
  ASSERT_TRUE(esperarTexto(registro, "en marcha", 20s)) << pruebas::leerArchivo(registro);
  std::this_thread::sleep_for(1s);  // the show runs for a while

  const auto antes = std::chrono::steady_clock::now();
  const auto codigo = proceso->terminar(2s);
  EXPECT_TRUE(pruebas::sinContratosIncumplidos(registro));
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

// Catches a program that a file-size limit (ulimit -f) ends at its start without a word: SIGXFSZ came the moment
// the sound library sized its 64 MiB shared buffer. Under a 1 MiB limit it runs the show on the sound server and
// ends in order with SIGTERM.
TEST(AplicacionSinVentana, UnLimiteDeTamanoDeArchivoNoLaTermina) {
  auto sonido = pruebas::ServidorSonidoPrueba::iniciar();
  ASSERT_TRUE(sonido.has_value()) << sonido.error();
  pruebas::CarpetaTemporal datos("travia-app-limite");
  ASSERT_TRUE(guardarMuestraPequena(datos.ruta(), "predeterminado", true));
  auto opciones = programaSinVentana(datos.ruta(), (*sonido)->direccion());
  const auto registro = opciones.salida;
  opciones.limiteTamanoArchivo = 1 << 20;
  auto proceso = pruebas::ProcesoHijo::lanzar(opciones);
  ASSERT_TRUE(proceso.has_value()) << proceso.error();
  // Once the microphone's stream runs the shared buffer is in place; a program the signal ended ends the wait.
  std::optional<int> fin;
  const bool grabando = pruebas::esperarQue(
      [&] {
        fin = proceso->esperar(0ms);
        const auto salidas = (*sonido)->pactl({"list", "short", "source-outputs"});
        return fin.has_value() || (salidas && !salidas->empty());
      },
      20s);
  const auto codigo = fin ? fin : proceso->terminar(5s);
  EXPECT_TRUE(grabando || fin) << pruebas::leerArchivo(registro);
  EXPECT_TRUE(pruebas::sinContratosIncumplidos(registro));
  ASSERT_TRUE(codigo.has_value()) << "still running 5 s after SIGTERM\n" << pruebas::leerArchivo(registro);
  EXPECT_NE(*codigo, 128 + SIGXFSZ) << "killed by SIGXFSZ\n" << pruebas::leerArchivo(registro);
  EXPECT_EQ(*codigo, 0) << pruebas::leerArchivo(registro);
  EXPECT_NE(pruebas::leerArchivo(registro).find("lienzo horizontal "), std::string::npos)
      << pruebas::leerArchivo(registro);
}

// Two scenes that hold each other eight times over: loaded, the nestings that close the loop are left out
// of the live scenes with a warning, while the document keeps them as written.
Coleccion escenasQueSeContienen(const std::filesystem::path& imagenRota) {
  DefinicionFuente logo{.tipo = std::string(CatalogoFuentes::imagen),
                        .nombre = "Logo",
                        .ajustes = {{"archivo", ValorAjuste::texto(imagenRota.string())}}};
  DefinicionEscena a{.nombre = "A"}, b{.nombre = "B"};
  for (int i = 0; i < 8; ++i) {
    a.elementos.push_back({.fuente = b.id});
    b.elementos.push_back({.fuente = a.id});
  }
  a.elementos.push_back({.fuente = logo.id});
  Coleccion c;
  c.fuentes = {logo};
  c.escenas = {a, b, DefinicionEscena{.nombre = "V", .lienzo = Orientacion::vertical}};
  c.escenaActual = {{"Horizontal", b.id}};
  return c;
}

// Every line the program prints for the operator starts with the time.
bool lineaConHora(const std::string& salida, const std::string& texto) {
  std::istringstream lineas(salida);
  for (std::string l; std::getline(lineas, l);) {
    if (l.find(texto) != std::string::npos && std::regex_search(l, std::regex("^[0-9]{2}:[0-9]{2}:[0-9]{2} ")))
      return true;
  }
  return false;
}

// The session's end request is honoured within a few seconds whatever the program is doing: running scenes
// that hold each other (which used to compose millions of scenes a frame and ignore SIGTERM), running a
// profile that asked for 100000 frames a second (which used to spin a canvas), or started with a profile
// that is a named pipe nobody writes to (which used to block the start for good, without a word, until the
// watchdog cut it). Each starts and tells the operator what was repaired, a line each with the time; the
// pipe is left in place; the graphics application is made on the main thread.
TEST(AplicacionSinVentana, TerminaConSIGTERMEnPocosSegundosHagaLoQueHaga) {
  auto sonido = pruebas::ServidorSonidoPrueba::iniciar();
  ASSERT_TRUE(sonido.has_value()) << sonido.error();
  struct Caso {
    const char* nombre;
    int fpsHorizontal;
    bool escenas;
    bool tuberia;  // perfil.json is a pipe nobody writes to
    int codigo;
    std::vector<std::string> lineas;
  };
  const Caso casos[] = {
      {"escenas que se contienen",
       30,
       true,
       false,
       0,
       {"aviso: La escena «B» no muestra «A», que ya la contiene.",
        "fuente «Logo»: No se pudo leer la imagen «roto.png»."}},
      {"perfil a 100000 cuadros por segundo", 100000, false, false, 0, {"video.horizontal.fps 100000 → 60"}},
      {"perfil que es una tubería",
       30,
       false,
       true,
       0,
       {"aviso: «perfil.json» no es un archivo: se usan los valores iniciales y no se guardará encima."}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    pruebas::CarpetaTemporal datos("travia-app-fin");
    const auto imagenRota = datos.ruta() / "roto.png";
    { std::ofstream(imagenRota, std::ios::binary) << "\x89PNG\r\n\x1a\n esto no es una imagen"; }
    Coleccion coleccion = c.escenas ? escenasQueSeContienen(imagenRota) : Coleccion::inicial();
    {
      pruebas::EntornoPrueba entorno{{"TRAVIA_DATOS", datos.ruta().string()}};
      ASSERT_TRUE(coleccion.guardar());
      Perfil perfil;
      perfil.video.horizontal = {320, 180, c.fpsHorizontal};
      perfil.video.vertical = {180, 320, 30};
      perfil.audio.microfono = "";
      if (c.tuberia) {
        ASSERT_EQ(::mkfifo((datos.ruta() / "perfil.json").c_str(), 0600), 0);
      } else {
        ASSERT_TRUE(perfil.guardar());
      }
    }
    const auto opciones = programaSinVentana(datos.ruta(), (*sonido)->direccion());
    const auto registro = opciones.salida;
    const auto lanzado = std::chrono::steady_clock::now();
    auto proceso = pruebas::ProcesoHijo::lanzar(opciones);
    ASSERT_TRUE(proceso.has_value()) << proceso.error();
    ASSERT_TRUE(esperarTexto(registro, "en marcha", 20s)) << pruebas::leerArchivo(registro);
    std::this_thread::sleep_for(1500ms);  // the show runs for a while

    const auto antes = std::chrono::steady_clock::now();
    const auto codigo = proceso->terminar(5s);
    const auto fin = std::chrono::steady_clock::now();
    EXPECT_TRUE(pruebas::sinContratosIncumplidos(registro));
    ASSERT_TRUE(codigo.has_value()) << "still running 5 s after SIGTERM\n" << pruebas::leerArchivo(registro);
    EXPECT_EQ(*codigo, c.codigo);
    const auto salida = pruebas::leerArchivo(registro);
    std::printf("[ %s ] SIGTERM → fin: %.2f s\n", c.nombre, std::chrono::duration<double>(fin - antes).count());
    for (const auto& l : c.lineas) EXPECT_TRUE(lineaConHora(salida, l)) << l << "\n" << salida;
    EXPECT_EQ(salida.find("main() thread"), std::string::npos) << salida;
    if (c.tuberia) {
      EXPECT_EQ(fs::symlink_status(datos.ruta() / "perfil.json").type(), fs::file_type::fifo);
    }
    // Frames came, at no more than the rate the settings window offers over the whole run.
    const double cuadros = numeroTras(salida, "lienzo horizontal ");
    const double segundos = std::chrono::duration<double>(fin - lanzado).count();
    std::printf("[ %s ] %.0f cuadros horizontales en %.2f s\n", c.nombre, cuadros, segundos);
    EXPECT_GT(cuadros, 10) << salida;
    EXPECT_LE(cuadros, std::min(c.fpsHorizontal, 60) * segundos + 5) << salida;
    pruebas::EntornoPrueba entorno{{"TRAVIA_DATOS", datos.ruta().string()}};
    EXPECT_EQ(Coleccion::cargar(), coleccion) << "the document keeps what the operator wrote";
  }
}

// Catches a canvas's loss printed when it starts and never when it stops: the program is frozen for two
// seconds (the canvas skips them), and once it runs clean again the console says so, with the time.
TEST(AplicacionSinVentana, UnaPerdidaQueCesaSeDiceAlTerminar) {
  pruebas::CarpetaTemporal datos("travia-app-perdida");
  ASSERT_TRUE(guardarMuestraPequena(datos.ruta(), "", false));
  const auto opciones = programaSinVentana(datos.ruta(), "");
  const auto registro = opciones.salida;
  auto proceso = pruebas::ProcesoHijo::lanzar(opciones);
  ASSERT_TRUE(proceso.has_value()) << proceso.error();
  ASSERT_TRUE(esperarTexto(registro, "en marcha", 20s)) << pruebas::leerArchivo(registro);
  std::this_thread::sleep_for(4s);  // past the start, which is not watched
  ASSERT_EQ(::kill(proceso->pid(), SIGSTOP), 0);
  std::this_thread::sleep_for(2s);
  ASSERT_EQ(::kill(proceso->pid(), SIGCONT), 0);
  const std::string perdida = "aviso: Lienzo horizontal: se están perdiendo fotogramas";
  ASSERT_TRUE(esperarTexto(registro, perdida, 20s)) << pruebas::leerArchivo(registro);
  EXPECT_TRUE(esperarTexto(registro, "Lienzo horizontal: ya no se pierden fotogramas.", 30s))
      << pruebas::leerArchivo(registro);
  const auto codigo = proceso->terminar(5s);
  EXPECT_TRUE(pruebas::sinContratosIncumplidos(registro));
  ASSERT_TRUE(codigo.has_value());
  EXPECT_EQ(*codigo, 0);
  const auto salida = pruebas::leerArchivo(registro);
  EXPECT_TRUE(lineaConHora(salida, "Lienzo horizontal: ya no se pierden fotogramas.")) << salida;
  EXPECT_LT(salida.find(perdida), salida.rfind("ya no se pierden fotogramas")) << salida;
}

// The self-test in `carpeta` on small canvases, its documents in datos/, its report in salida/ (made by the
// caller), its output to registro.txt. No key store to reach: the destinations stay unstarted, and no stream
// goes to the self-test's fixed ports; the recording alone keeps the show on.
pruebas::OpcionesProceso pruebaSinLlavero(const fs::path& carpeta, const std::string& servidorSonido,
                                          const std::string& segundos, bool verticalActivo) {
  const auto datos = carpeta / "datos";
  {
    pruebas::EntornoPrueba entorno{{"TRAVIA_DATOS", datos.string()}};
    Perfil perfil;
    perfil.video.horizontal = {320, 180, 30};
    perfil.video.vertical = {180, 320, 30};
    perfil.video.verticalActivo = verticalActivo;
    EXPECT_TRUE(perfil.guardar());
  }
  pruebas::OpcionesProceso o;
  o.argumentos = {(pruebas::carpetaBuild() / "bin" / "travia").string()};
  o.entorno = {{"TRAVIA_DATOS", datos.string()},
               {"TRAVIA_PRUEBA", "1"},
               {"TRAVIA_PRUEBA_SALIDA", (carpeta / "salida").string()},
               {"TRAVIA_SEGUNDOS", segundos},
               {"PULSE_SERVER", servidorSonido},
               {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (carpeta / "sin-bus").string()}};
  o.quitarEntorno = {"TRAVIA_VIDEO"};
  o.salida = carpeta / "registro.txt";
  return o;
}

// Catches a self-test whose report is lost without a word (a full disk) while the run reads as passed, and
// one that starts its logo without the file and says so («Elige un archivo de imagen…»). Without a window,
// with the report's place taken by a folder: the program says it could not write the report and ends in
// failure; the logo was there from the start, with nothing to say.
TEST(AplicacionSinVentana, LaPruebaQueNoPudoEscribirSuInformeLoDiceYTerminaEnFallo) {
  auto sonido = pruebas::ServidorSonidoPrueba::iniciar();
  ASSERT_TRUE(sonido.has_value()) << sonido.error();
  pruebas::CarpetaTemporal tmp("travia-app-informe");
  const auto salida = tmp.ruta() / "salida";
  fs::create_directories(salida / "informe.txt" / "ocupado");
  auto o = pruebaSinLlavero(tmp.ruta(), (*sonido)->direccion(), "0", true);
  o.entorno.emplace_back("TRAVIA_SIN_VENTANA", "1");
  const auto registro = o.salida;
  const auto r = pruebas::ejecutarProceso(o, 120s);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_TRUE(pruebas::sinContratosIncumplidos(registro));
  const auto errores = pruebas::leerArchivo(registro);
  EXPECT_EQ(r->codigo, 1) << errores;
  EXPECT_NE(
      errores.find("No se pudo escribir el informe de la prueba en «" + (salida / "informe.txt").string() + "»: "),
      std::string::npos)
      << errores;
  EXPECT_NE(r->salida.find("Fuentes: Fondo, Logo, Título\n"), std::string::npos) << r->salida;
  EXPECT_EQ(errores.find("fuente «Logo»"), std::string::npos) << errores;
}

// Catches a self-test with a window that tells a canvas's loss on standard error and never its end, so a
// log read afterwards shows the show losing frames to the last line. The program is frozen for two seconds
// while on air (the canvas skips them); once it runs clean again the end is said too, after the loss.
TEST(PruebaConVentana, UnaPerdidaQueCesaSeDiceEnErrorEstandar) {
  auto sonido = pruebas::ServidorSonidoPrueba::iniciar();
  ASSERT_TRUE(sonido.has_value()) << sonido.error();
  pruebas::CarpetaTemporal tmp("travia-prueba-ventana");
  fs::create_directories(tmp.ruta() / "salida");
  auto o = pruebaSinLlavero(tmp.ruta(), (*sonido)->direccion(), "60", false);
  o.entorno.emplace_back("QT_QPA_PLATFORM", "offscreen");
  o.entorno.emplace_back("XDG_CONFIG_HOME", (tmp.ruta() / "config").string());
  o.quitarEntorno.emplace_back("TRAVIA_SIN_VENTANA");
  const auto registro = o.salida;
  auto proceso = pruebas::ProcesoHijo::lanzar(o);
  ASSERT_TRUE(proceso.has_value()) << proceso.error();
  ASSERT_TRUE(esperarTexto(registro, "Transmitiendo: ", 60s)) << pruebas::leerArchivo(registro);
  std::this_thread::sleep_for(4s);  // past the show's start, which is not watched
  ASSERT_EQ(::kill(proceso->pid(), SIGSTOP), 0);
  std::this_thread::sleep_for(2s);
  ASSERT_EQ(::kill(proceso->pid(), SIGCONT), 0);
  const std::string perdida = "aviso: Lienzo horizontal: se están perdiendo fotogramas";
  const std::string fin = "Lienzo horizontal: ya no se pierden fotogramas.";
  ASSERT_TRUE(esperarTexto(registro, perdida, 20s)) << pruebas::leerArchivo(registro);
  EXPECT_TRUE(esperarTexto(registro, fin, 30s)) << pruebas::leerArchivo(registro);
  proceso->terminar(40s);
  EXPECT_TRUE(pruebas::sinContratosIncumplidos(registro));
  const auto escrito = pruebas::leerArchivo(registro);
  EXPECT_LT(escrito.find(perdida), escrito.rfind(fin)) << escrito;
}

// Catches a self-test report that lists a recording a full disk cut like a whole one, one that tells the cut a
// second longer than the file holds (read before the files were finished), and warnings that name neither the
// canvas nor the file. Without a window, its recordings on a disk of their own that fills within seconds: each
// ARCHIVO line says the file was cut, how much it kept and why, and standard error names each canvas's file.
TEST(AplicacionSinVentana, LaPruebaDiceQueUnDiscoLlenoCortoSusGrabaciones) {
  if (!pruebas::montajesPropiosPosibles())
    GTEST_SKIP() << "sin un espacio de montajes propio no hay un disco que llenar";
  auto sonido = pruebas::ServidorSonidoPrueba::iniciar();
  ASSERT_TRUE(sonido.has_value()) << sonido.error();
  pruebas::CarpetaTemporal tmp("travia-app-disco");
  const auto grabaciones = tmp.ruta() / "salida" / "grabaciones";
  const auto copias = tmp.ruta() / "copias";  // what the disk held, copied out before its namespace goes
  fs::create_directories(grabaciones);
  fs::create_directories(copias);
  auto o = pruebaSinLlavero(tmp.ruta(), (*sonido)->direccion(), "6", true);
  o.entorno.emplace_back("TRAVIA_SIN_VENTANA", "1");
  // The mount lives in the program's own namespace and goes with it.
  o.argumentos.insert(o.argumentos.begin(),
                      {"sh", "-c",
                       "mount -t tmpfs -o size=2500k travia-prueba \"$0\" || exit 1; \"$@\"; r=$?; cp \"$0\"/* "
                       "\"$0/../../copias/\"; exit $r",
                       grabaciones.string()});
  o.argumentos = pruebas::enMontajesPropios(std::move(o.argumentos));
  const auto registro = o.salida;
  const auto r = pruebas::ejecutarProceso(o, 120s);
  ASSERT_TRUE(r.has_value()) << r.error();
  const auto errores = pruebas::leerArchivo(registro);
  if (errores.find("mount: ") != std::string::npos) GTEST_SKIP() << "no se puede montar un tmpfs: " << errores;
  EXPECT_EQ(r->codigo, 0) << errores;
  EXPECT_TRUE(pruebas::sinContratosIncumplidos(registro));
  const auto informe = pruebas::leerArchivo(tmp.ruta() / "salida" / "informe.txt");
  std::vector<std::string> archivos;
  std::istringstream lineas(informe);
  for (std::string l; std::getline(lineas, l);) {
    if (l.starts_with("ARCHIVO ")) archivos.push_back(l);
  }
  ASSERT_EQ(archivos.size(), 2u) << informe;
  for (const auto& [linea, lienzo] : {std::pair{archivos[0], "horizontal"}, std::pair{archivos[1], "vertical"}}) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(linea, m,
                                 std::regex("ARCHIVO " + grabaciones.string() + R"(/(.* )" + lienzo +
                                            R"(\.mp4) · cortado a los ([\d.]+) s: el disco está lleno)")))
        << linea;
    pruebas::OpcionesProceso sonda;
    sonda.argumentos = {"ffprobe",
                        "-v",
                        "error",
                        "-select_streams",
                        "v",
                        "-show_entries",
                        "stream=duration",
                        "-of",
                        "csv=p=0",
                        (copias / m[1].str()).string()};
    const auto duracion = pruebas::ejecutarProceso(sonda, 30s);
    ASSERT_TRUE(duracion && duracion->codigo == 0 && !duracion->salida.empty()) << linea;
    // Told as the file holds it: a tenth as the report writes it, a frame as the file ends.
    EXPECT_NEAR(std::stod(m[2].str()), std::stod(duracion->salida), 0.05 + 1.0 / 30 + 1e-3) << linea;
    const std::string nombrado = std::string("Lienzo ") + lienzo + ": No se pudo grabar «" + grabaciones.string();
    EXPECT_NE(errores.find(nombrado), std::string::npos) << errores;
  }
}

}  // namespace
}  // namespace travia

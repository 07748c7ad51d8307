// The program with its window under an Xvfb of the test's own, driven by key presses and clicks as an
// operator would (xdotool), recording and then ended every way a session ends it. Slow: it runs once, in its
// own ctest entry (label "lento"), which sets TRAVIA_EXTREMO.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "foundation/documents/Coleccion.h"
#include "foundation/documents/Perfil.h"
#include "sources/CatalogoFuentes.h"
#include "testing/ContratosPrograma.h"
#include "testing/EntornoPrueba.h"
#include "testing/Esperar.h"
#include "testing/ProcesoHijo.h"
#include "testing/RecursosPrueba.h"
#include "testing/rtmp/ComprobacionesRTMP.h"
#include "testing/screen/ServidorXPrueba.h"

namespace travia {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The top-level box types of an MP4 or QuickTime file, in order; empty when the boxes do not add up.
std::vector<std::string> cajasRaiz(const fs::path& archivo) {
  std::ifstream f(archivo, std::ios::binary);
  std::vector<std::string> tipos;
  const auto total = fs::file_size(archivo);
  std::uint64_t pos = 0;
  while (pos + 8 <= total) {
    unsigned char cabeza[16];
    f.seekg(static_cast<std::streamoff>(pos));
    if (!f.read(reinterpret_cast<char*>(cabeza), 8)) return {};
    std::uint64_t tamano = (std::uint64_t{cabeza[0]} << 24) | (cabeza[1] << 16) | (cabeza[2] << 8) | cabeza[3];
    if (tamano == 1) {
      if (!f.read(reinterpret_cast<char*>(cabeza + 8), 8)) return {};
      tamano = 0;
      for (int i = 8; i < 16; ++i) tamano = (tamano << 8) | cabeza[i];
    } else if (tamano == 0) {
      tamano = total - pos;
    }
    if (tamano < 8 || pos + tamano > total) return {};
    tipos.emplace_back(reinterpret_cast<const char*>(cabeza + 4), 4);
    pos += tamano;
  }
  return pos == total ? tipos : std::vector<std::string>{};
}

bool contiene(const std::vector<std::string>& v, const std::string& x) { return std::ranges::find(v, x) != v.end(); }

// Runs a tool to its end, bounded.
std::expected<pruebas::ResultadoProceso, std::string> ejecutar(std::vector<std::string> argumentos) {
  pruebas::OpcionesProceso o;
  o.argumentos = std::move(argumentos);
  return pruebas::ejecutarProceso(o, 60s);
}

// One xdotool command against the display; true when it succeeded.
bool xdotool(const std::string& display, std::vector<std::string> argumentos, std::string* salida = nullptr) {
  pruebas::OpcionesProceso o;
  o.argumentos = {"xdotool"};
  o.argumentos.insert(o.argumentos.end(), argumentos.begin(), argumentos.end());
  o.entorno = {{"DISPLAY", display}};
  auto r = pruebas::ejecutarProceso(o, 20s);
  if (!r || r->codigo != 0) return false;
  if (salida) *salida = r->salida;
  return true;
}

// The position of the only item of the horizontal scene in the saved collection.
std::optional<Punto> posicionGuardada(const fs::path& datos) {
  pruebas::EntornoPrueba entorno{{"TRAVIA_DATOS", datos.string()}};
  const auto c = Coleccion::cargar();
  for (const auto& e : c.escenas) {
    if (e.lienzo == Orientacion::horizontal && e.elementos.size() == 1) return e.elementos[0].posicion;
  }
  return std::nullopt;
}

// Where the operator clicks, in the main window of a 1600×1000 screen: a point of the horizontal canvas, the
// header's vertical-canvas switch, the application menu, and in the settings window its output page and the
// recording folder's chooser.
constexpr std::pair<int, int> kLienzo{634, 403}, kInterruptorVertical{1503, 52}, kMenuAplicacion{63, 9},
    kPaginaSalida{397, 190}, kElegirCarpeta{1094, 389};

// Every way out while recording finishes the recordings as the operator chose them, and saves both documents
// with the last change. Catches: a session request that cut short the time the operator's quit had asked
// for; a request the quit question, a file chooser or a message box swallowed (the program was cut 3 s
// later, its recording left fragmented); documents saved only after the recordings were finished; sound
// that stopped short of the picture.
TEST(FinDelPrograma, CadaSalidaTerminaLasGrabacionesYGuardaLosDocumentos) {
  if (!std::getenv("TRAVIA_EXTREMO")) GTEST_SKIP() << "se ejecuta en su propia entrada de ctest (etiqueta lento)";
  if (!ejecutar({"xdotool", "version"})) GTEST_SKIP() << "xdotool no está instalado";
  auto x = pruebas::ServidorXPrueba::iniciar(1600, 1000);
  if (!x) GTEST_SKIP() << "sin Xvfb: " << x.error();
  const std::string display = x->display();

  enum class Salida { salirYSenal, senalConPregunta, senalConMensaje, senalConSelector, dosSenales };
  struct Caso {
    const char* nombre;
    Salida salida;
    FormatoGrabacionVivo formato;
  };
  const Caso casos[] = {
      {"sale el operador y luego llega SIGTERM", Salida::salirYSenal, FormatoGrabacionVivo::mp4},
      {"SIGTERM con la pregunta al salir abierta", Salida::senalConPregunta, FormatoGrabacionVivo::mov},
      {"SIGTERM con un mensaje abierto", Salida::senalConMensaje, FormatoGrabacionVivo::mp4Fragmentado},
      {"SIGTERM con el selector de archivos abierto", Salida::senalConSelector, FormatoGrabacionVivo::mp4},
      {"SIGTERM repetido mientras se termina la grabación", Salida::dosSenales, FormatoGrabacionVivo::mp4},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    pruebas::CarpetaTemporal tmp("travia-fin");
    const auto datos = tmp.ruta() / "datos";
    const auto grabaciones = tmp.ruta() / "grabaciones";
    fs::create_directories(datos);
    fs::create_directories(tmp.ruta() / "config");
    fs::create_directories(tmp.ruta() / "runtime");
    fs::permissions(tmp.ruta() / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    {
      pruebas::EntornoPrueba entorno{{"TRAVIA_DATOS", datos.string()}};
      Perfil p;
      p.video.horizontal = {320, 180, 30};
      p.video.vertical = {180, 320, 30};
      p.audio.microfono = "";
      p.audio.escritorio = "";
      p.salida.carpetaGrabacion = grabaciones.string();
      p.salida.formatoGrabacion = c.formato;
      ASSERT_TRUE(p.guardar());
      // One colour filling the horizontal canvas, so a click anywhere on it selects the item.
      DefinicionFuente color{.tipo = std::string(CatalogoFuentes::color), .nombre = "Fondo"};
      DefinicionEscena h{.nombre = "H"}, v{.nombre = "V", .lienzo = Orientacion::vertical};
      h.elementos.push_back({.fuente = color.id});
      Coleccion col;
      col.fuentes = {color};
      col.escenas = {h, v};
      col.escenaActual = {{"Horizontal", h.id}, {"Vertical", v.id}};
      ASSERT_TRUE(col.guardar());
    }
    const auto antes = posicionGuardada(datos);
    ASSERT_TRUE(antes);

    const auto registro = tmp.ruta() / "registro.txt";
    pruebas::OpcionesProceso o;
    o.argumentos = {(pruebas::carpetaBuild() / "bin" / "travia").string()};
    o.entorno = {{"DISPLAY", display},
                 {"QT_QPA_PLATFORM", "xcb"},
                 {"TRAVIA_DATOS", datos.string()},
                 {"XDG_CONFIG_HOME", (tmp.ruta() / "config").string()},
                 {"XDG_RUNTIME_DIR", (tmp.ruta() / "runtime").string()},
                 {"LC_ALL", "C.UTF-8"}};
    o.quitarEntorno = {"TRAVIA_SIN_VENTANA", "TRAVIA_PRUEBA", "WAYLAND_DISPLAY"};
    o.salida = registro;
    auto proceso = pruebas::ProcesoHijo::lanzar(o);
    ASSERT_TRUE(proceso) << proceso.error();
    auto leer = [&] { return pruebas::leerArchivo(registro); };

    std::string ventana;
    ASSERT_TRUE(pruebas::esperarQue(
        [&] {
          std::string s;
          if (!xdotool(display, {"search", "--onlyvisible", "--name", "^Quelmara Travia$"}, &s)) return false;
          ventana = s.substr(0, s.find('\n'));
          return !ventana.empty();
        },
        30s))
        << leer();
    auto teclas = [&](std::vector<std::string> t) {
      std::vector<std::string> a = {"windowfocus", "--sync", ventana, "key", "--clearmodifiers"};
      a.insert(a.end(), t.begin(), t.end());
      return xdotool(display, a);
    };
    auto clic = [&](int px, int py) {
      return xdotool(display, {"mousemove", "--window", ventana, std::to_string(px), std::to_string(py), "click", "1"});
    };
    auto ventanasVisibles = [&] {
      std::string s;
      (void)xdotool(display, {"search", "--onlyvisible", "--pid", std::to_string(proceso->pid()), "--name", ".*"}, &s);
      return pruebas::lineas(s);
    };
    // Waits for a window of the program that was not there before, and gives its id; empty when none came.
    auto otraVentana = [&](auto&& abrir) {
      const auto previas = ventanasVisibles();
      std::string nueva;
      if (!abrir()) return nueva;
      (void)pruebas::esperarQue(
          [&] {
            for (const auto& v : ventanasVisibles()) {
              if (!contiene(previas, v)) nueva = v;
            }
            return !nueva.empty();
          },
          10s);
      return nueva;
    };
    // Keys to whatever holds the keyboard now (an open menu, a dialog).
    auto pulsar = [&](std::vector<std::string> t) {
      t.insert(t.begin(), "key");
      return xdotool(display, t);
    };

    // Recording, for a few seconds of pictures.
    ASSERT_TRUE(teclas({"ctrl+r"}));
    ASSERT_TRUE(pruebas::esperarQue(
        [&] {
          std::error_code ec;
          return fs::exists(grabaciones, ec) && !fs::is_empty(grabaciones, ec);
        },
        20s))
        << leer();
    std::this_thread::sleep_for(3s);
    // The last changes: the canvas's vertical twin hidden (a profile change), and the item picked on the
    // canvas and moved three pixels (a collection change, whose save is still pending).
    ASSERT_TRUE(clic(kInterruptorVertical.first, kInterruptorVertical.second));
    ASSERT_TRUE(clic(kLienzo.first, kLienzo.second));
    ASSERT_TRUE(teclas({"Right", "Right", "Right"}));

    switch (c.salida) {
      case Salida::salirYSenal: {
        const auto pregunta = otraVentana([&] { return teclas({"ctrl+q"}); });
        ASSERT_FALSE(pregunta.empty());
        ASSERT_TRUE(xdotool(display, {"windowfocus", "--sync", pregunta, "key", "Tab", "space"}));  // «Salir»
      }
        std::this_thread::sleep_for(300ms);
        break;
      case Salida::senalConPregunta: ASSERT_FALSE(otraVentana([&] { return teclas({"ctrl+q"}); }).empty()); break;
      case Salida::senalConMensaje:
        ASSERT_TRUE(clic(kMenuAplicacion.first, kMenuAplicacion.second));
        // «Acerca de Quelmara Travia», the menu's first entry.
        ASSERT_FALSE(otraVentana([&] { return pulsar({"Down", "Return"}); }).empty());
        break;
      case Salida::senalConSelector:
        ASSERT_FALSE(otraVentana([&] { return teclas({"ctrl+comma"}); }).empty());
        ASSERT_TRUE(clic(kPaginaSalida.first, kPaginaSalida.second));
        ASSERT_FALSE(otraVentana([&] { return clic(kElegirCarpeta.first, kElegirCarpeta.second); }).empty());
        break;
      case Salida::dosSenales: break;
    }
    ASSERT_EQ(::kill(proceso->pid(), SIGTERM), 0);
    if (c.salida == Salida::dosSenales) {
      std::this_thread::sleep_for(100ms);
      ::kill(proceso->pid(), SIGTERM);
    }
    const auto codigo = proceso->esperar(60s);
    EXPECT_TRUE(pruebas::sinContratosIncumplidos(registro));
    const auto salida = leer();
    ASSERT_TRUE(codigo) << "still running 60 s after SIGTERM\n" << salida;
    EXPECT_EQ(*codigo, 0) << salida;
    EXPECT_EQ(salida.find("no terminó en orden"), std::string::npos) << salida;

    std::vector<fs::path> archivos;
    for (const auto& e : fs::directory_iterator(grabaciones)) archivos.push_back(e.path());
    ASSERT_EQ(archivos.size(), 1u) << salida;
    const auto cajas = cajasRaiz(archivos[0]);
    ASSERT_FALSE(cajas.empty()) << archivos[0];
    if (c.formato == FormatoGrabacionVivo::mp4Fragmentado) {
      EXPECT_TRUE(contiene(cajas, "moof")) << "left fragmented, as chosen";
    } else {
      EXPECT_FALSE(contiene(cajas, "moof")) << "made plain";
      EXPECT_TRUE(contiene(cajas, "moov"));
    }
    pruebas::comprobarReproducible(archivos[0], 320, 180, 2.5);
    pruebas::comprobarSonidoHastaElFin(archivos[0]);
    auto decodificado =
        ejecutar({"ffmpeg", "-nostdin", "-v", "error", "-xerror", "-i", archivos[0].string(), "-f", "null", "-"});
    ASSERT_TRUE(decodificado);
    EXPECT_EQ(decodificado->codigo, 0) << "plays to its end";

    const auto despues = posicionGuardada(datos);
    ASSERT_TRUE(despues);
    EXPECT_EQ(despues->x, antes->x + 3) << "the collection holds the last change";
    EXPECT_EQ(despues->y, antes->y);
    pruebas::EntornoPrueba entorno{{"TRAVIA_DATOS", datos.string()}};
    EXPECT_FALSE(Perfil::cargar().general.mostrarVertical) << "the profile holds the last change";
  }
}

}  // namespace
}  // namespace travia

/*
 * Runs real pages through PaginaWeb, loading files from a temporary folder or pages from small
 * local servers, and pumps the Qt event loop until a callback, a script result or a snapshot shows
 * the expected state. The pages made by the fixture's crear() report to shared members, so a test
 * notes the count of finished loads and waits for it to grow. The tests cover snapshot pixels,
 * file access, the end script, failed and replaced loads, and the engine's processes. The table of
 * allowed paths is checked directly, without a page.
 */
#include "platform/web/PaginaWeb.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>

#include "platform/web/AccesoArchivosWeb.h"
#include "testing/RecursosPrueba.h"
#include "testing/web/EntornoWebPrueba.h"

namespace travia::plataforma {
namespace {

using namespace std::chrono_literals;

// Before main(): the engine has to be ready before any test makes the Qt application.
const bool kPreparado = (pruebas::prepararWebPrueba(), true);

void escribir(const std::filesystem::path& ruta, const std::string& texto) { std::ofstream(ruta) << texto; }

// Bytes in the order they lie in memory for FormatoPixel::bgra; the colours are already multiplied
// by alpha.
struct Pixel {
  std::uint8_t b, g, r, a;
};
// The point must lie inside the picture. Rows are paso(0) bytes apart, which need not equal the
// width times 4: with a step of 1280, pixel (10, 10) starts at byte 10 * 1280 + 10 * 4 = 12840.
Pixel pixel(const BufferPixeles& buffer, int x, int y) {
  const auto* p = buffer.plano(0) + static_cast<std::size_t>(y) * buffer.paso(0) + static_cast<std::size_t>(x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// The handlers set in crear() hold `this`, so a page must be gone before the fixture is; the tests
// keep their pages in locals.
class PaginaWebTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kPreparado);
    // A skip in SetUp also keeps the test body from running, so no page is made on the wrong
    // thread.
    if (!pruebas::asegurarAplicacionWeb()) GTEST_SKIP() << "the Qt application lives on another thread";
  }

  // Null when no page could be made. The failure is recorded here, but the caller still has to
  // assert on the pointer to stop its test.
  std::unique_ptr<PaginaWeb> crear(OpcionesPaginaWeb opciones) {
    auto pagina = PaginaWeb::crear(opciones);
    EXPECT_TRUE(pagina.has_value());
    if (!pagina) return nullptr;
    (*pagina)->alTerminarCarga([this] { ++terminadas; });
    (*pagina)->alFallarCarga([this](const FalloCargaWeb& f) { fallos.push_back(f); });
    return std::move(*pagina);
  }

  // Evaluates a script and waits for its JSON result.
  std::string evaluar(PaginaWeb& pagina, const std::string& script) {
    // Shared with the callback, which may still come after a wait that gave up.
    auto resultado = std::make_shared<std::optional<std::string>>();
    pagina.ejecutarJavaScript(script, [resultado](std::string r) { *resultado = std::move(r); });
    // Gives up after 30 seconds with a recorded failure that shows the script.
    EXPECT_TRUE(pruebas::bombearQtHasta([&] { return resultado->has_value(); }, 30s)) << script;
    // An empty string means that no answer came; a script without a result gives the text "null"
    // instead.
    return resultado->value_or("");
  }

  // Waits until the page's script says it is done (window.listo set).
  std::string esperarListo(PaginaWeb& pagina) {
    std::string r;
    // The result of this wait is ignored: after a timeout the last answer, "null" or empty, goes
    // back and fails the caller's comparison.
    pruebas::bombearQtHasta(
        [&] {
          // evaluar() pumps the event loop too, so the two waits nest. A page that has not set the
          // variable yet answers null and is asked again.
          r = evaluar(pagina, "window.listo === undefined ? null : window.listo");
          return r != "null" && !r.empty();
        },
        30s);
    return r;
  }

  // Finished loads of all pages made by crear() in this test, so only its growth tells something
  // about one load.
  int terminadas = 0;
  // Failures of all those pages, in order of arrival; a test clears it before it looks for a new
  // first one.
  std::vector<FalloCargaWeb> fallos;
  pruebas::CarpetaTemporal carpeta{"travia-web"};
};

// A page with a transparent background, an opaque box, a half-transparent box
// and a box that moves each animation frame.
constexpr char kPaginaAnimada[] = R"html(<!doctype html><html><body style="margin:0;background:transparent">
<div style="position:absolute;left:0;top:0;width:100px;height:50px;background:#e01010"></div>
<div style="position:absolute;left:150px;top:0;width:50px;height:50px;background:rgba(0,0,255,0.5)"></div>
<div id="m" style="position:absolute;left:0;top:100px;width:20px;height:20px;background:#10e010"></div>
<script>
let x = 0;
function paso() { x = (x + 3) % 280; document.getElementById('m').style.left = x + 'px'; requestAnimationFrame(paso); }
requestAnimationFrame(paso);
</script></body></html>)html";

// Left edge of the moving box, or -1 when it is not seen. The box covers rows 100 to 119, so row
// 110 crosses its middle, and the other boxes end at row 49. Its green is 0xe0, 224, which passes
// the limit of 200.
int posicionVerde(const BufferPixeles& b) {
  for (int x = 0; x < b.ancho(); ++x)
    if (pixel(b, x, 110).g > 200) return x;
  return -1;
}

TEST_F(PaginaWebTest, LasCapturasGuardanTamanoAlfaYMovimiento) {
  escribir(carpeta.ruta() / "animada.html", kPaginaAnimada);
  auto pagina = crear({.ancho = 320, .alto = 240, .scriptAlFinal = {}});
  ASSERT_TRUE(pagina);
  pagina->cargarArchivo(carpeta.ruta() / "animada.html");
  std::shared_ptr<BufferPixeles> captura;
  // Early snapshots may come before the page has drawn anything, so it takes new ones until the
  // red box shows at (10, 10).
  ASSERT_TRUE(pruebas::bombearQtHasta(
      [&] {
        captura = pagina->capturar();
        return captura && pixel(*captura, 10, 10).r > 200;
      },
      30s));
  EXPECT_EQ(captura->ancho(), 320);
  EXPECT_EQ(captura->alto(), 240);
  EXPECT_EQ(captura->formato(), FormatoPixel::bgra);
  // One point in each still box and one in the bare background. The moving box never reaches (300,
  // 200): its left edge stays below 280 and its rows end at 119.
  const Pixel rojo = pixel(*captura, 10, 10), azul = pixel(*captura, 175, 25), fondo = pixel(*captura, 300, 200);
  EXPECT_EQ(rojo.a, 255);
  EXPECT_NEAR(rojo.r, 0xe0, 2);
  // Premultiplied: half-transparent blue is stored as half blue, half alpha.
  EXPECT_NEAR(azul.a, 128, 2);
  // Half of 255 is 127.5, and the tolerance of 2 allows for rounding either way.
  EXPECT_NEAR(azul.b, 128, 2);
  EXPECT_EQ(azul.r, 0);
  // Zero alpha shows that the page's transparent background was not painted over with an opaque
  // colour.
  EXPECT_EQ(fondo.a, 0);
  EXPECT_EQ(fondo.r + fondo.g + fondo.b, 0);

  std::set<int> posiciones;
  // A set counts different positions only, so repeated snapshots of one frame do not pass for
  // movement.
  ASSERT_TRUE(pruebas::bombearQtHasta(
      [&] {
        if (auto c = pagina->capturar()) posiciones.insert(posicionVerde(*c));
        return posiciones.size() >= 3;
      },
      30s));
}

// The engine ends the whole process when run as root with its sandbox on;
// no page is made then instead.
TEST_F(PaginaWebTest, ComoRootConSandboxNoSeHacePagina) {
  // The refusal tested here depends on the user being root, so other users skip it.
  if (::getuid() != 0) GTEST_SKIP() << "not run as root";
  // Copied into a string because the pointer from getenv may not outlive the change to the
  // environment below.
  const std::string antes = std::getenv("QTWEBENGINE_DISABLE_SANDBOX") ? std::getenv("QTWEBENGINE_DISABLE_SANDBOX") : "";
  ::unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
  // Calls the class directly, since the fixture's crear() would record the expected refusal as a
  // failure.
  auto pagina = PaginaWeb::crear({.ancho = 64, .alto = 64, .scriptAlFinal = {}});
  ::setenv("QTWEBENGINE_DISABLE_SANDBOX", antes.c_str(), 1);
  ASSERT_FALSE(pagina.has_value());
  EXPECT_EQ(pagina.error(), ErrorMotorWeb::comoRoot);
}

TEST(LecturaArchivoPermitida, SoloDentroDeLaCarpetaDeUnaPaginaLocal) {
  pruebas::CarpetaTemporal carpeta{"travia-web-acceso"};
  const auto base = carpeta.ruta() / "pagina";
  std::filesystem::create_directories(base / "img");
  std::filesystem::create_directories(carpeta.ruta() / "paginas");
  // The link sits inside the page's folder but leads to its parent, so a path that looks inside
  // resolves to a place outside.
  std::filesystem::create_symlink(carpeta.ruta(), base / "enlace");
  struct Caso {
    std::optional<std::filesystem::path> carpeta;
    std::filesystem::path pedido;
    bool permitida;
  };
  // Apart from /etc/passwd, the files asked for are never created, so the answer cannot depend on
  // their existence. The fourth case climbs twice from img and ends beside the page's folder, not
  // in it.
  for (const auto& c : std::vector<Caso>{
           {base, base / "index.html", true},
           {base, base / "img" / "a.png", true},
           {base, base / "no-existe" / "b.png", true},
           {base, base / "img" / ".." / ".." / "secreto.txt", false},
           {base, carpeta.ruta() / "paginas" / "x.html", false},  // shares the folder name's first letters
           {base, base / "enlace" / "secreto.txt", false},        // a link out of the folder
           {base, "/etc/passwd", false},
           {std::nullopt, base / "index.html", false},  // a page from an address reads no file
           {std::filesystem::path{}, base / "index.html", false},
       }) {
    SCOPED_TRACE(c.pedido.string());
    EXPECT_EQ(lecturaArchivoPermitida(c.carpeta, c.pedido), c.permitida);
  }
}

// A complete, valid picture, so an image error in the page comes from refused access and not from
// bad content.
constexpr char kImagen[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4" fill="red"/></svg>)";

// A page that tries to show images and to fetch one file, and reports in
// window.listo which succeeded, in that order.
std::string paginaQueLee(const std::vector<std::string>& imagenes, const std::string& archivo) {
  // `faltan` starts at the number of images plus one for the fetch, so three images give 4. Each
  // outcome, good or bad, takes one off, and window.listo is set only at zero.
  std::string html = "<!doctype html><html><body><script>const r = []; let faltan = " +
                     std::to_string(imagenes.size() + 1) + ";\nfunction fin() { if (--faltan == 0) window.listo = r; }\n";
  for (std::size_t i = 0; i < imagenes.size(); ++i) {
    const auto n = std::to_string(i);
    // Results go in by index, so the order in which images finish does not matter. The braces give
    // each image its own `i`. Paths are pasted between single quotes and must not contain one.
    html += "{ const i = new Image(); i.onload = () => { r[" + n + "] = true; fin(); }; i.onerror = () => { r[" + n +
            "] = false; fin(); }; i.src = '" + imagenes[i] + "'; }\n";
  }
  // The fetch takes the slot after the images. It stores the text it read rather than true, so a
  // file that was read would show its content in the failed comparison.
  html += "fetch('" + archivo + "').then(x => x.text()).then(t => { r[" + std::to_string(imagenes.size()) + "] = t; fin(); })"
          ".catch(() => { r[" + std::to_string(imagenes.size()) + "] = false; fin(); });\n</script></body></html>";
  return html;
}

TEST_F(PaginaWebTest, LaPaginaLocalLeeSoloSuCarpetaYLaRemotaNingunArchivo) {
  const auto raiz = carpeta.ruta();
  std::filesystem::create_directories(raiz / "pagina" / "img");
  std::filesystem::create_directories(raiz / "web");
  escribir(raiz / "pagina" / "img" / "propia.svg", kImagen);
  escribir(raiz / "ajena.svg", kImagen);
  escribir(raiz / "secreto.txt", "secreto");
  const std::string url = "file://" + raiz.string();

  // The outside image is asked for both by a relative path and by a full file address, since both
  // forms must be refused.
  escribir(raiz / "pagina" / "index.html",
           paginaQueLee({"img/propia.svg", "../ajena.svg", url + "/ajena.svg"}, url + "/secreto.txt"));
  auto local = crear({.ancho = 64, .alto = 64, .scriptAlFinal = {}});
  ASSERT_TRUE(local);
  local->cargarArchivo(raiz / "pagina" / "index.html");
  EXPECT_EQ(esperarListo(*local), "[true,false,false,false]");

  // The served page asks for files that do exist, among them the image that the local page was
  // allowed to read.
  escribir(raiz / "web" / "index.html",
           paginaQueLee({url + "/ajena.svg", url + "/pagina/img/propia.svg"}, url + "/secreto.txt"));
  auto servidor = pruebas::ServidorHttpPrueba::iniciar(raiz / "web");
  ASSERT_TRUE(servidor);
  auto remota = crear({.ancho = 64, .alto = 64, .scriptAlFinal = {}});
  ASSERT_TRUE(remota);
  ASSERT_TRUE(remota->cargarDireccion(servidor->direccion("index.html")));
  EXPECT_EQ(esperarListo(*remota), "[false,false,false]");
}

TEST_F(PaginaWebTest, ElScriptFinalCorreEnElMarcoPrincipalDeCadaPagina) {
  escribir(carpeta.ruta() / "hija.html", "<!doctype html><html><body>hija</body></html>");
  escribir(carpeta.ruta() / "a.html", R"(<!doctype html><html><body><iframe src="hija.html"
      onload="window.listo = true"></iframe></body></html>)");
  // The script appends an "x" instead of setting it, so running twice in one document would leave
  // "xx".
  auto pagina = crear({.ancho = 64, .alto = 64,
                       .scriptAlFinal = "document.documentElement.setAttribute('data-marca', "
                                        "(document.documentElement.getAttribute('data-marca') || '') + 'x');"});
  ASSERT_TRUE(pagina);
  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(vez);
    // A reload makes a new document without the mark, so the second round also expects a single
    // "x".
    if (vez == 0) pagina->cargarArchivo(carpeta.ruta() / "a.html");
    else pagina->recargar(true);
    // Reading the count after the load was started loses nothing, because callbacks come only
    // while the event loop is pumped.
    const int antes = terminadas;
    ASSERT_TRUE(pruebas::bombearQtHasta([&] { return terminadas > antes; }, 30s));
    // The iframe's onload sets the variable, so the child document has loaded before it is asked
    // for its mark.
    EXPECT_EQ(esperarListo(*pagina), "true");
    EXPECT_EQ(evaluar(*pagina, "document.documentElement.getAttribute('data-marca')"), R"("x")");
    EXPECT_EQ(evaluar(*pagina, "document.querySelector('iframe').contentDocument.documentElement"
                               ".getAttribute('data-marca')"),
              "null");
  }
}

TEST_F(PaginaWebTest, CargasFallidasReemplazadasEInterminablesSeDistinguen) {
  // Nobody listens: the engine's own error. The default deadline, so that a
  // busy machine's slow refusal is not taken for a load that never ends.
  auto pagina = crear({.ancho = 64, .alto = 64, .scriptAlFinal = {}});
  ASSERT_TRUE(pagina);
  const pruebas::PuertoCerrado cerrado;
  ASSERT_TRUE(pagina->cargarDireccion("http://127.0.0.1:" + std::to_string(cerrado.puerto()) + "/"));
  ASSERT_TRUE(pruebas::bombearQtHasta([&] { return !fallos.empty(); }, 30s));
  EXPECT_EQ(fallos[0].codigo, -102);
  EXPECT_EQ(fallos[0].descripcion, "net::ERR_CONNECTION_REFUSED");

  // A server that never answers: the deadline stops the load and fails it,
  // and snapshots go on meanwhile.
  pruebas::EscuchaMudaPrueba muda;
  ASSERT_TRUE(muda.valida());
  {
    auto corta = crear({.ancho = 64, .alto = 64, .scriptAlFinal = {}, .plazoCargaMs = 1000});
    ASSERT_TRUE(corta);
    // The refusal above came from another page but went into the same list; without this the wait
    // would end at once on the old entry.
    fallos.clear();
    ASSERT_TRUE(corta->cargarDireccion(muda.direccion()));
    // A snapshot must come back while the load is still pending.
    EXPECT_TRUE(corta->capturar());
    ASSERT_TRUE(pruebas::bombearQtHasta([&] { return !fallos.empty(); }, 30s));
    EXPECT_EQ(fallos[0].codigo, -7);
  }

  // A load replaced by a newer one is no failure.
  fallos.clear();
  escribir(carpeta.ruta() / "b.html", "<!doctype html><html><body>b</body></html>");
  ASSERT_TRUE(pagina->cargarDireccion(muda.direccion()));
  // The condition is never true, so this pumps for the full 100 ms and lets the first load get
  // under way before it is replaced.
  pruebas::bombearQtHasta([] { return false; }, 100ms);
  const int antes = terminadas;
  pagina->cargarArchivo(carpeta.ruta() / "b.html");
  ASSERT_TRUE(pruebas::bombearQtHasta([&] { return terminadas > antes; }, 30s));
  // The message is evaluated only when the check fails, and then the list has a first entry.
  EXPECT_TRUE(fallos.empty()) << fallos[0].descripcion;

  // A space in the host name makes the URL invalid.
  EXPECT_FALSE(pagina->cargarDireccion("http://exa mple.com/"));
}

TEST_F(PaginaWebTest, ElFinDelProcesoDeLaPaginaSeAvisa) {
  escribir(carpeta.ruta() / "a.html", "<!doctype html><html><body>a</body></html>");
  auto pagina = crear({.ancho = 64, .alto = 64, .scriptAlFinal = {}});
  ASSERT_TRUE(pagina);
  int finales = 0;
  pagina->alTerminarProceso([&] { ++finales; });
  pagina->cargarArchivo(carpeta.ruta() / "a.html");
  // The load has to finish first, so that there is a page process to end.
  ASSERT_TRUE(pruebas::bombearQtHasta([&] { return terminadas > 0; }, 30s));
  ASSERT_GT(pruebas::matarProcesosPagina(), 0);
  ASSERT_TRUE(pruebas::bombearQtHasta([&] { return finales > 0; }, 30s));
  // The page comes back when loaded again.
  const int antes = terminadas;
  // The same object is used again, with its handlers still in place.
  pagina->recargar(false);
  EXPECT_TRUE(pruebas::bombearQtHasta([&] { return terminadas > antes; }, 30s));
}

// Catches the web engine's processes competing at the program's own priority:
// on two cores, a page starting took the encoders' share and lost frames.
TEST_F(PaginaWebTest, LosProcesosDelMotorCorrenPorDebajoDelPrograma) {
  // getpriority may return -1 as a real priority, so only errno, cleared beforehand, tells a
  // failure.
  errno = 0;
  const int propio = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
  ASSERT_EQ(errno, 0);
  // Nice values end at 19, so nothing could run below this program.
  if (propio >= 19) GTEST_SKIP() << "the program already runs at the lowest priority";
  escribir(carpeta.ruta() / "a.html", "<!doctype html><html><body>a</body></html>");
  // The first page may start the engine's helpers; the second's page process comes from them.
  std::vector<std::unique_ptr<PaginaWeb>> paginas;
  // The vector keeps the first page alive while the second one starts.
  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(vez);
    paginas.push_back(crear({.ancho = 64, .alto = 64, .scriptAlFinal = {}}));
    ASSERT_TRUE(paginas.back());
    const int antes = terminadas;
    paginas.back()->cargarArchivo(carpeta.ruta() / "a.html");
    ASSERT_TRUE(pruebas::bombearQtHasta([&] { return terminadas > antes; }, 30s));
    int paginasVistas = 0;
    for (const auto& p : pruebas::procesosDescendientes()) {
      if (p.orden.find("QtWebEngineProcess") == std::string::npos) continue;
      // Level 2 or deeper counts as a page process, started by a helper and not by this program
      // itself.
      if (p.nivel >= 2) ++paginasVistas;
      // A higher nice value means a lower priority, and Linux keeps one for each thread, so every
      // thread is checked: with the program at 0, each needs at least 1.
      for (int nice : p.nicesHilos) EXPECT_GT(nice, propio) << "process " << p.pid << " level " << p.nivel;
    }
    // Without this, the loop would pass when it found no page process to check.
    EXPECT_GT(paginasVistas, 0) << "no page process below the engine's helpers";
  }
  // The program keeps its own.
  EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid())), propio);
}

}  // namespace
}  // namespace travia::plataforma

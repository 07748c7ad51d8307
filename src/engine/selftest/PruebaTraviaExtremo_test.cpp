// The self-test run as the program itself, through its window on Qt's offscreen platform: three nginx
// listeners on the ports the self-test fixes, the stream keys in a real keyring, a generated clip as the video, eight seconds on air; its report checked
// line by line against what it printed, and against what nginx and ffprobe see.
// Slow: it runs once, through its own ctest entry (label "lento"), which sets TRAVIA_EXTREMO.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <thread>

#include "foundation/documents/Perfil.h"
#include "testing/ContratosPrograma.h"
#include "testing/EntornoPrueba.h"
#include "testing/LlaveroDePrueba.h"
#include "testing/ProcesoHijo.h"
#include "testing/RecursosPrueba.h"
#include "testing/VigiaNucleos.h"
#include "testing/compositor/CuadrosAdmitidos.h"
#include "testing/rtmp/ComprobacionesRTMP.h"
#include "testing/rtmp/ServiciosRTMP.h"

namespace travia {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Under a sanitizer the program runs several times slower, so its rates say nothing about real time there;
// the rest of the run is checked all the same.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kTiempoReal = false;
#else
constexpr bool kTiempoReal = true;
#endif

std::vector<std::string> conPrefijo(const std::vector<std::string>& lineas, const std::string& prefijo) {
  std::vector<std::string> r;
  for (const auto& l : lineas) {
    if (l.starts_with(prefijo)) r.push_back(l);
  }
  return r;
}

// One whole run of the self-test. A run that is not the last and whose every render failure the core watcher
// saw the machine explain asks to be repeated instead of judged (see the render check below).
void unaEjecucion(bool ultima, bool& repetir) {
  auto& llavero = pruebas::LlaveroDePrueba::compartido();
  if (!llavero.disponible()) GTEST_SKIP() << llavero.fallo();
  std::vector<std::unique_ptr<pruebas::ServidorNginxRTMP>> ns;
  const std::uint16_t puertos[] = {19350, 19351, 19352};
  // The ports are the product's own, so a run of this test from another checkout on the same machine holds
  // them; ours would then stream into the other's servers.
  for (std::uint16_t puerto : puertos) {
    if (pruebas::esperarPuerto(puerto, 1ms)) GTEST_SKIP() << "otra ejecución usa el puerto " << puerto;
  }
  for (std::uint16_t puerto : puertos) {
    auto n = pruebas::ServidorNginxRTMP::iniciarEn(puerto);
    // Another run may have taken the port between the look above and now.
    if (!n && pruebas::esperarPuerto(puerto, 1ms)) GTEST_SKIP() << "otra ejecución usa el puerto " << puerto;
    ASSERT_TRUE(n) << n.error();
    ns.push_back(std::move(*n));
  }
  pruebas::CarpetaTemporal tmp("travia-extremo");
  const auto clip = tmp.ruta() / "clip.mp4";
  pruebas::OpcionesProceso generar;
  generar.argumentos = {"ffmpeg",     "-nostdin", "-v",   "error",
                        "-f",         "lavfi",    "-i",   "testsrc2=size=640x360:rate=30",
                        "-f",         "lavfi",    "-i",   "sine=frequency=440:sample_rate=48000",
                        "-t",         "4",        "-c:v", "libx264",
                        "-pix_fmt",   "yuv420p",  "-c:a", "aac",
                        clip.string()};
  const auto generado = pruebas::ejecutarProceso(generar, 60s);
  ASSERT_TRUE(generado && generado->codigo == 0);

  // nginx's own view: players that wait for each stream before it starts.
  const std::tuple<std::size_t, const char*, int, int> tirados[] = {
      {0, "clave0", 640, 360}, {1, "clave1", 640, 360}, {2, "clave2", 360, 640}};
  std::vector<pruebas::ProcesoHijo> tiradores;
  for (const auto& [i, clave, ancho, alto] : tirados) {
    pruebas::OpcionesProceso o;
    o.argumentos = {"ffmpeg",      "-nostdin",
                    "-loglevel",   "error",
                    "-rw_timeout", "60000000",
                    "-i",          ns[i]->url(clave),
                    "-t",          "5",
                    "-c",          "copy",
                    "-y",          (tmp.ruta() / fmt::format("{}.flv", clave)).string()};
    auto t = pruebas::ProcesoHijo::lanzar(o);
    ASSERT_TRUE(t) << t.error();
    tiradores.push_back(std::move(*t));
  }

  // Canvases a ninth of the default size keep four encodes within a CI machine's two cores; the self-test
  // leaves the video formats as the profile has them.
  const auto datos = tmp.ruta() / "datos";
  {
    pruebas::EntornoPrueba entorno{{"TRAVIA_DATOS", datos.string()}};
    Perfil perfil;
    perfil.video.horizontal = {640, 360, 30};
    perfil.video.vertical = {360, 640, 30};
    ASSERT_TRUE(perfil.guardar());
  }
  const auto salida = tmp.ruta() / "salida";
  fs::create_directories(salida);
  pruebas::OpcionesProceso o;
  o.argumentos = {(pruebas::carpetaBuild() / "bin" / "travia").string()};
  o.entorno = {{"TRAVIA_PRUEBA", "1"},
               {"TRAVIA_PRUEBA_SALIDA", salida.string()},
               {"TRAVIA_VIDEO", clip.string()},
               {"TRAVIA_SEGUNDOS", "8"},
               {"TRAVIA_DATOS", datos.string()},
               {"QT_QPA_PLATFORM", "offscreen"},
               {"XDG_CONFIG_HOME", (tmp.ruta() / "config").string()}};
  o.salida = tmp.ruta() / "registro.txt";  // the program's standard error
  // Watched while the program runs: a core the machine itself holds back (see the render check below).
  std::optional<pruebas::VigiaNucleos> vigia;
  if (kTiempoReal) vigia.emplace(20ms);
  auto r = pruebas::ejecutarProceso(o, 180s);
  const auto retenciones = vigia ? vigia->retenciones() : std::vector<pruebas::Retencion>{};
  const bool nucleosVigilados = vigia && vigia->vigilando();
  vigia.reset();
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(pruebas::sinContratosIncumplidos(o.salida));
  ASSERT_EQ(r->codigo, 0) << r->salida << pruebas::leerArchivo(o.salida);

  // The report holds exactly the lines printed, in order.
  const auto& impreso = r->salida;
  const auto informe = pruebas::leerArchivo(salida / "informe.txt");
  ASSERT_FALSE(informe.empty());
  EXPECT_EQ(impreso, informe + "\n");
  const auto lineas = pruebas::lineas(informe);
  ASSERT_GE(lineas.size(), 5u);
  EXPECT_TRUE(lineas[0].starts_with("Prueba de Quelmara Travia ")) << lineas[0];
  EXPECT_EQ(lineas[1], "Fuentes: Fondo, Video, Logo, Título");
  EXPECT_TRUE(std::regex_match(lineas[2], std::regex(R"(VENTANA \d+)"))) << lineas[2];
  EXPECT_EQ(lineas[3], "Transmitiendo: true · grabando: true · aviso: -");
  // A warning shown while on air (a busy machine losing frames) reaches the report and standard error alike.
  const auto errores = pruebas::leerArchivo(o.salida);
  for (const auto& l : conPrefijo(lineas, "AVISO ")) {
    EXPECT_NE(errores.find("aviso: " + l.substr(6)), std::string::npos) << l << "\n" << errores;
  }

  // What each canvas's streaming encoder dropped, which its destinations count as lost: a busy machine may
  // leave the encoder behind, but nothing may be lost on the way from the encoder to a listener, so a
  // destination's count is its encoder's drops and the frames that went by as its publication began, before
  // the key frame it asked for, which it tells apart: those the encoder had in hand (its queue of three, the
  // one it was encoding, one on its way), 0 to 4 measured at the default 1080p.
  const auto codificadores = conPrefijo(lineas, "CODIFICADOR ");
  ASSERT_EQ(codificadores.size(), 1u) << informe;
  std::smatch c;
  ASSERT_TRUE(std::regex_match(
      codificadores[0], c,
      std::regex(
          R"(CODIFICADOR H: \d+ descartados \(transmisión (\d+), grabación \d+\) · V: \d+ descartados \(transmisión (\d+), grabación \d+\))")))
      << codificadores[0];
  const std::map<std::string, int> descartadosTransmision{{"Horizontal", std::stoi(c[1])},
                                                          {"Vertical", std::stoi(c[2])}};
  const std::regex destino(
      R"(DESTINO (.+) \((Horizontal|Vertical)\): Transmitiendo · (\d+) kbps · (\d+) enviados · (\d+) perdidos \((\d+) esperando la clave\) · ([\d.]+) s)");
  const auto destinos = conPrefijo(lineas, "DESTINO ");
  ASSERT_EQ(destinos.size(), 3u) << informe;
  for (const auto& l : destinos) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, destino)) << l;
    EXPECT_GT(std::stoi(m[3]), 0) << l;
    EXPECT_GE(std::stoi(m[5]), descartadosTransmision.at(m[2])) << l << "\n" << codificadores[0];
    EXPECT_LE(std::stoi(m[6]), 5) << l;
    EXPECT_EQ(std::stoi(m[5]) - std::stoi(m[6]), descartadosTransmision.at(m[2])) << l << "\n" << codificadores[0];
    if (kTiempoReal) {
      EXPECT_GT(std::stoi(m[4]), 100) << l;
    }
  }

  // Both canvases at their rate, from the canvases' start to the report. Where the process may use real-time
  // priority (root on CI) the render threads and the workers that draw their tiles have it, and every lock they
  // share with ordinary threads (the composition, a source's picture, the player's queues, their own statistics)
  // lends it to its holder, so a busy machine does not push a frame that renders in about 1 ms past its deadline:
  // no frame renders longer than its period, and not one is skipped. What no priority reaches is a core the
  // machine itself takes away: a virtual machine's host that runs something else on it for a tenth of a second
  // (seen under a parallel build: a core with no timer interrupt for 104 ms, the render thread waiting on it woke
  // 85 ms late). The watcher, one above the program's priority on every core, sees only those; a skip is excused
  // for the frames a retention at its very time explains, never more than a few per canvas (juzgarCuadros says
  // which). Without the right to real-time priority the render threads share the cores with the encoders'
  // threads under the ordinary scheduler, and on two cores one frame in a run can come late (one run in four,
  // measured), so one is allowed there. The entry runs alone: several runs of this program side by side, each
  // with real-time threads of its own, can hold one another back a frame.
  std::optional<std::vector<pruebas::Retencion>> retencionesVistas;
  if (pruebas::tiempoRealPosible() && nucleosVigilados) retencionesVistas = retenciones;
  const std::regex render(R"(RENDER H: ([\d.]+) fps, [\d.]+ ms \(peor ([\d.]+) ms, (\d+) lentos\), (\d+) saltados · )"
                          R"(V: ([\d.]+) fps, [\d.]+ ms \(peor ([\d.]+) ms, (\d+) lentos\), (\d+) saltados)");
  const auto renders = conPrefijo(lineas, "RENDER ");
  ASSERT_EQ(renders.size(), 1u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(renders[0], m, render)) << renders[0];
  const auto saltosImpresos = conPrefijo(lineas, "SALTOS ");
  ASSERT_EQ(saltosImpresos.size(), 1u) << informe;
  std::smatch ms;
  ASSERT_TRUE(std::regex_match(saltosImpresos[0], ms, std::regex(R"(SALTOS H: (.+) · V: (.+))"))) << saltosImpresos[0];
  EstadisticasRenderLienzo estadisticas[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "horizontal" : "vertical");
    auto& est = estadisticas[i];
    est.fpsObjetivo = 30;
    est.fpsReales = std::stod(m[1 + 4 * i]);
    est.tiempoRenderPeorMs = std::stod(m[2 + 4 * i]);
    est.cuadrosLentos = std::stoi(m[3 + 4 * i]);
    est.cuadrosSaltados = std::stoi(m[4 + 4 * i]);
    const std::string lista = ms[1 + i];
    if (lista != "ninguno") {
      const std::regex salto(R"(([\d.]+) s \+([\d.]+) ms \((\d+)\))");
      for (auto it = std::sregex_iterator(lista.begin(), lista.end(), salto); it != std::sregex_iterator(); ++it) {
        ASSERT_LT(est.saltosGuardados, est.saltos.size()) << lista;
        const auto desde = static_cast<std::uint64_t>(std::llround(std::stod((*it)[1]) * 1e9));
        est.saltos[est.saltosGuardados++] = {
            desde, desde + static_cast<std::uint64_t>(std::llround(std::stod((*it)[2]) * 1e6)), std::stoi((*it)[3])};
      }
      EXPECT_GT(est.saltosGuardados, 0u) << lista;
    }
  }
  // A core the machine held is a fact of the machine, not of the program: a run whose every render failure a
  // retention at its own time explains is measured again, at most twice, and the last run is judged whatever the
  // watcher saw. Any other failure is judged at once: a fault of the program's own that shows in one run of
  // three would pass on a clean repeat. Each repeat says why, so the log shows how often the machine asks for one.
  if (kTiempoReal && !ultima) {
    const auto repeticion =
        pruebas::decidirRepeticion({{"H", estadisticas[0]}, {"V", estadisticas[1]}}, retencionesVistas);
    if (repeticion.repetir) {
      std::cout << "Se repite la ejecución: la máquina retuvo núcleos a la hora de cada fallo del render: "
                << repeticion.motivo << "\n"
                << renders[0] << "\n"
                << saltosImpresos[0] << "\n";
      repetir = true;
      return;
    }
    if (!repeticion.motivo.empty()) std::cout << "El render no pasó y no se repite: " << repeticion.motivo << "\n";
  }
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "horizontal" : "vertical");
    const auto& est = estadisticas[i];
    if (kTiempoReal) {
      // The frames of the last second, counted by their ideal times: never more than the rate, one short at most.
      EXPECT_TRUE(pruebas::ritmoAdmitido(est)) << renders[0];
      const auto juicio = pruebas::juzgarCuadros(est, retencionesVistas);
      EXPECT_TRUE(juicio.aceptado) << renders[0] << "\n" << saltosImpresos[0] << "\n" << juicio.explicacion;
      std::cout << (i == 0 ? "H: " : "V: ") << juicio.explicacion << "\n";
    }
  }
  std::cout << renders[0] << "\n";
  EXPECT_EQ(conPrefijo(lineas, "CPU ").size(), 1u);
  const auto canales = conPrefijo(lineas, "CANAL ");
  EXPECT_FALSE(canales.empty());
  for (const auto& l : canales) {
    EXPECT_TRUE(
        std::regex_match(l, std::regex(R"(CANAL .+: pico -?[\d.]+ dB · \d+ muestras tardías · \d+ descartadas)")))
        << l;
  }
  EXPECT_TRUE(std::ranges::any_of(canales, [](const std::string& l) { return l.starts_with("CANAL Video: pico -"); }))
      << informe;

  const auto archivos = conPrefijo(lineas, "ARCHIVO ");
  ASSERT_EQ(archivos.size(), 2u);
  const std::pair<const char*, const char*> grabados[] = {{" horizontal.mp4", "h264,640,360\naac\n"},
                                                          {" vertical.mp4", "h264,360,640\naac\n"}};
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string ruta = archivos[i].substr(8);
    SCOPED_TRACE(ruta);
    EXPECT_TRUE(ruta.ends_with(grabados[i].first));
    EXPECT_EQ(pruebas::probar({"-show_entries", "stream=codec_name,width,height", "-of", "csv=p=0"}, ruta),
              grabados[i].second);
    pruebas::comprobarSonidoHastaElFin(ruta);
  }

  for (std::size_t i = 0; i < tiradores.size(); ++i) {
    const auto& [indice, clave, ancho, alto] = tirados[i];
    SCOPED_TRACE(clave);
    ASSERT_TRUE(tiradores[i].esperar(60s).has_value());
    // Key frames fall on a 2 s grid of media time: the first frame rendered at or after each grid point, so
    // a late render thread moves one by the frames it missed.
    pruebas::comprobarReproducible(tmp.ruta() / fmt::format("{}.flv", clave), ancho, alto, 4.0, 2.0, 0.5);
  }
  // The test destinations' keys left the keyring with the test.
  const auto restos = llavero.ejecutar({"secret-tool", "search", "--all", "service", "org.quelmara.travia.claves"});
  EXPECT_EQ(restos.salida, "") << restos.salida;
}

TEST(PruebaTraviaExtremo, TresDestinosDosGrabacionesYElInformeCoincide) {
  if (!std::getenv("TRAVIA_EXTREMO")) GTEST_SKIP() << "se ejecuta en su propia entrada de ctest (etiqueta lento)";
  constexpr int kEjecuciones = 3;
  for (int n = 1; n <= kEjecuciones; ++n) {
    SCOPED_TRACE(fmt::format("ejecución {} de {}", n, kEjecuciones));
    bool repetir = false;
    unaEjecucion(n == kEjecuciones, repetir);
    if (!repetir) return;
  }
}

}  // namespace
}  // namespace travia

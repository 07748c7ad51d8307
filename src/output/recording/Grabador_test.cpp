#include "output/recording/Grabador.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "foundation/Idioma.h"
#include "foundation/LecturaJSON.h"
#include "output/encoding/SesionCodificacion.h"
#include "output/recording/EdicionMP4.h"
#include "testing/EntornoPrueba.h"
#include "testing/Esperar.h"
#include "testing/ProcesoHijo.h"
#include "testing/recording/CajasRaiz.h"
#include "testing/recording/Destellos.h"
#include "testing/recording/PaquetesPrueba.h"

namespace travia {
namespace {

namespace fs = std::filesystem;
using pruebas::PaquetesPrueba;

constexpr double kPaqueteAudio = 1024.0 / 48000;

// Every second the picture flips between black and white and a 50 ms 1 kHz
// burst starts, at the same media-clock instants; key frames every second.
const PaquetesPrueba& material() {
  static const PaquetesPrueba m = pruebas::paquetesCodificados({
      .video = "nullsrc=s=320x240:r=30,geq=lum='if(mod(floor(T),2),235,16)':cb=128:cr=128",
      .audio = "aevalsrc='if(lt(mod(t,1),0.05),0.5*sin(2*PI*1000*t),0)':s=48000",
      .segundos = 10,
      .gop = 30,
  });
  return m;
}

struct Evento {
  double tiempo;
  std::function<void(Grabador&)> accion;
};

// Hands the material to the recorder as the session would, from `desde` on,
// running each event before the first packet at or after its time.
void alimentar(Grabador& g, const PaquetesPrueba& m, double desde, std::vector<Evento> eventos = {}) {
  g.empezar(m.video, m.audio);
  std::size_t siguiente = 0;
  for (const Paquete& p : m.paquetes) {
    if (p.pts < desde) continue;
    while (siguiente < eventos.size() && eventos[siguiente].tiempo <= p.pts) eventos[siguiente++].accion(g);
    g.enviar(p);
  }
  g.terminar();
}

struct Registro {
  std::mutex cerrojo;
  std::vector<fs::path> abiertos;
  std::vector<std::pair<fs::path, std::optional<std::string>>> cerrados;
  std::vector<std::string> errores, avisos;
  int sinEscribir = 0;  // times the recorder said it writes nothing more

  void conectar(Grabador& g) {
    g.alAbrirArchivo = [this](const fs::path& p) {
      std::lock_guard b(cerrojo);
      abiertos.push_back(p);
    };
    g.alCerrarArchivo = [this](const fs::path& p, const std::optional<std::string>& e) {
      std::lock_guard b(cerrojo);
      cerrados.emplace_back(p, e);
    };
    g.alError = [this](const Redaccion& t) {
      std::lock_guard b(cerrojo);
      errores.push_back(t());
    };
    g.alAviso = [this](const std::string& t) {
      std::lock_guard b(cerrojo);
      avisos.push_back(t);
    };
    g.alDejarDeEscribir = [this] {
      std::lock_guard b(cerrojo);
      ++sinEscribir;
    };
  }
};

AjustesGrabador ajustesEn(const fs::path& carpeta, FormatoGrabacion formato) {
  AjustesGrabador a;
  a.carpeta = carpeta;
  a.formato = formato;
  return a;
}

long videosDesde(double desde, double hasta = 1e9) {
  long n = 0;
  for (const auto& p : material().paquetes)
    if (p.tipo == Paquete::Tipo::video && p.pts >= desde - 1e-6 && p.pts < hasta - 1e-6) ++n;
  return n;
}

// Catches the tasks still queued when the destructor gave up waiting for a disk that hangs running on the
// destroyed recorder (the address sanitizer saw them use its freed members): they run on the state they
// share, and the packets they hold still reach the file once the disk answers.
TEST(Grabador, LasTareasQueQuedanTrasRendirseElDestructorNoUsanElGrabadorDestruido) {
  auto carpeta = pruebas::carpetaTemporal("grabador-plazo");
  auto g = std::make_unique<Grabador>(ajustesEn(carpeta, FormatoGrabacion::mp4Fragmentado));
  g->plazoFin = std::chrono::milliseconds(1);
  std::promise<void> soltar;
  auto disco = soltar.get_future().share();
  auto abierto = std::make_shared<std::atomic<bool>>(false);
  g->alAbrirArchivo = [disco, abierto](const fs::path&) {
    *abierto = true;
    (void)disco.wait_for(std::chrono::seconds(60));  // the disk hangs until the test lets it go
  };
  g->alError = [](const Redaccion& t) { ADD_FAILURE() << t(); };
  g->empezar(material().video, material().audio);
  for (const Paquete& p : material().paquetes) {
    if (p.pts < 3.0) g->enviar(p);
  }
  ASSERT_TRUE(pruebas::esperarQue([&] { return abierto->load(); }, std::chrono::seconds(30)));
  const auto archivos = fs::directory_iterator(carpeta);
  ASSERT_NE(archivos, fs::directory_iterator());
  const fs::path archivo = archivos->path();

  const auto antes = std::chrono::steady_clock::now();
  g.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(10)) << "the destructor's wait is bounded";
  soltar.set_value();
  EXPECT_TRUE(pruebas::esperarQue([&] { return std::ranges::count(pruebas::cajasRaiz(archivo), "moof") > 0; },
                                  std::chrono::seconds(30)))
      << "the queued packets were written on";
}

TEST(Grabador, GrabaCadaFormatoEmpezandoEnUnaClaveYConElAudioAlineado) {
  auto carpeta = pruebas::carpetaTemporal("grabador-formatos");
  // MP4 and fragmented MP4 are covered by the encoding-session test below.
  for (FormatoGrabacion formato : {FormatoGrabacion::mov, FormatoGrabacion::movFragmentado}) {
    SCOPED_TRACE(std::string(textoDe(formato)));
    auto a = ajustesEn(carpeta / std::string(textoDe(formato)), formato);
    Grabador g(a);
    Registro r;
    r.conectar(g);
    // Joining half a second before a key frame: those frames are dropped.
    alimentar(g, material(), 0.5);
    EXPECT_EQ(g.estado(), Grabador::Estado::detenido);
    ASSERT_EQ(g.archivos().size(), 1u);
    fs::path archivo = g.archivos()[0];
    EXPECT_EQ(archivo.extension(), tipoArchivo(formato) == plataforma::TipoContenedor::mov ? ".mov" : ".mp4");
    EXPECT_EQ(r.abiertos, std::vector<fs::path>{archivo});
    ASSERT_EQ(r.cerrados.size(), 1u);
    EXPECT_FALSE(r.cerrados[0].second) << *r.cerrados[0].second;
    EXPECT_TRUE(r.errores.empty());
    EXPECT_EQ(g.paquetesDescartados.load(), videosDesde(0.5, 1.0));

    auto s = pruebas::sondear(archivo);
    ASSERT_TRUE(s.abre);
    EXPECT_EQ(s.video.codec, "h264");
    EXPECT_EQ(s.video.ancho, 320);
    EXPECT_EQ(s.video.alto, 240);
    EXPECT_EQ(s.video.ritmo, "30/1");
    EXPECT_EQ(s.video.fotogramasLeidos, videosDesde(1.0));
    EXPECT_NEAR(s.video.inicio, 0, 1e-6);
    EXPECT_EQ(s.audio.codec, "aac");
    EXPECT_EQ(s.audio.perfil, "LC");
    EXPECT_EQ(s.audio.frecuencia, 48000);
    EXPECT_EQ(s.audio.canales, 2);
    // The first audio packet that reaches past the key frame starts 896
    // samples before it: the fragmented file starts with the packet after it.
    EXPECT_NEAR(s.audio.inicio, 0, 1e-6);
    EXPECT_NEAR(s.audio.duracion, s.video.duracion, kPaqueteAudio);
    pruebas::comprobarSincronia(archivo, 1.0 / 30 + 0.005, 8);
  }
}

TEST(Grabador, PausaYReanudacionDejanLaLineaDeTiempoContinua) {
  auto carpeta = pruebas::carpetaTemporal("grabador-pausa");
  for (FormatoGrabacion formato : {FormatoGrabacion::mp4, FormatoGrabacion::mp4Fragmentado}) {
    SCOPED_TRACE(std::string(textoDe(formato)));
    Grabador g(ajustesEn(carpeta / std::string(textoDe(formato)), formato));
    Registro r;
    r.conectar(g);
    // Paused at the frame of 3.0 s; resumed at 5.4 s, so at the key frame of 6.0 s.
    alimentar(g, material(), 0, {{3.0, [](Grabador& x) { x.pausar(); }}, {5.4, [](Grabador& x) { x.reanudar(); }}});
    ASSERT_EQ(g.archivos().size(), 1u);
    fs::path archivo = g.archivos()[0];
    EXPECT_EQ(g.paquetesDescartados.load(), videosDesde(3.0, 6.0));

    auto s = pruebas::sondear(archivo);
    EXPECT_EQ(s.video.fotogramasLeidos, videosDesde(0, 3.0) + videosDesde(6.0));
    EXPECT_NEAR(s.video.duracion, 7.0, 1e-3);
    EXPECT_NEAR(s.audio.inicio, 0, 1e-6);
    auto fotogramas = pruebas::lumaDeFotogramas(archivo);
    ASSERT_FALSE(fotogramas.empty());
    for (std::size_t i = 1; i < fotogramas.size(); ++i)
      ASSERT_NEAR(fotogramas[i].tiempo - fotogramas[i - 1].tiempo, 1.0 / 30, 1e-3) << "hueco en " << fotogramas[i].tiempo;
    // The audio after the resume sits within half a packet of the video: every
    // burst starts on a whole second of file time (the one at 3 s is the
    // source's 6 s).
    auto tonos = pruebas::inicioDeTonos(pruebas::audioDecodificado(archivo));
    EXPECT_GE(tonos.size(), 6u);
    for (double t : tonos) EXPECT_NEAR(t, std::round(t), 512.0 / 48000 + 0.001);
    pruebas::comprobarSincronia(archivo, 1.0 / 30 + 0.005, 5);
  }
}

TEST(Grabador, DivisionPorDuracionEmpiezaCadaArchivoEnUnaClave) {
  auto carpeta = pruebas::carpetaTemporal("grabador-division");
  auto a = ajustesEn(carpeta, FormatoGrabacion::mp4);
  a.dividirSegundos = 4;
  a.formatoNombre = "'parte'";
  Grabador g(a);
  Registro r;
  r.conectar(g);
  alimentar(g, material(), 0);
  auto archivos = g.archivos();
  ASSERT_EQ(archivos.size(), 3u);
  EXPECT_EQ(archivos[1].filename(), "parte (2).mp4");
  ASSERT_EQ(r.cerrados.size(), 3u);
  const long fotogramas[] = {videosDesde(0, 4), videosDesde(4, 8), videosDesde(8)};
  for (std::size_t i = 0; i < archivos.size(); ++i) {
    SCOPED_TRACE(archivos[i].filename().string());
    auto s = pruebas::sondear(archivos[i]);
    EXPECT_EQ(s.video.fotogramasLeidos, fotogramas[i]);
    EXPECT_NEAR(s.video.inicio, 0, 1e-6);
    EXPECT_NEAR(s.audio.inicio, 0, 1e-6);
    EXPECT_NEAR(s.audio.duracion, s.video.duracion, kPaqueteAudio);
    auto leidos = pruebas::leerPaquetes(archivos[i]);
    auto primero = std::ranges::find(leidos.paquetes, Paquete::Tipo::video, &Paquete::tipo);
    ASSERT_NE(primero, leidos.paquetes.end());
    EXPECT_TRUE(primero->clave);
    pruebas::comprobarSincronia(archivos[i], 1.0 / 30 + 0.005, 1);
  }
}

// Catches a recorder's settings document whose numbers break the file: a fragment length beyond the muxer's
// whole microseconds overflowed its conversion (1e300, 1e18 s) or failed the file's header (3000 s), and a
// split size beyond an int wrapped into a negative one that split at every key frame. Each records the whole
// material into one playable file.
TEST(Grabador, NumerosExtremosDelDocumentoGrabanUnArchivoEntero) {
  struct Caso {
    const char* clave;
    double valor;
  };
  const Caso casos[] = {{"intervaloFragmento", 1e300}, {"intervaloFragmento", -1e300}, {"intervaloFragmento", 1e18},
                        {"intervaloFragmento", -1e18}, {"intervaloFragmento", -0.0},   {"intervaloFragmento", 3000},
                        {"dividirMB", 1e18},           {"dividirMB", 2147483648.0}};
  auto carpeta = pruebas::carpetaTemporal("grabador-extremos");
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.clave) + " = " + fmt::format("{}", c.valor));
    const fs::path dentro = carpeta / fmt::format("{}-{}", c.clave, c.valor);
    fs::create_directories(dentro);
    nlohmann::json documento = ajustesEn(dentro, FormatoGrabacion::mp4Fragmentado);
    documento[c.clave] = c.valor;
    const auto ajustes = decodificarJSON<AjustesGrabador>(documento);
    ASSERT_TRUE(ajustes) << ajustes.error();
    Grabador g(*ajustes);
    Registro r;
    r.conectar(g);
    alimentar(g, material(), 0);
    EXPECT_TRUE(r.errores.empty()) << (r.errores.empty() ? "" : r.errores[0]);
    const auto archivos = g.archivos();
    ASSERT_EQ(archivos.size(), 1u);
    EXPECT_EQ(pruebas::sondear(archivos[0]).video.fotogramasLeidos, videosDesde(0));
  }
}

// ffprobe's csv lines for the given entries of one stream (or of the format when `flujo` is empty).
std::vector<std::string> lineasSonda(const fs::path& archivo, const std::string& flujo, const std::string& entradas) {
  std::vector<std::string> args{"ffprobe", "-v", "error"};
  if (!flujo.empty()) args.insert(args.end(), {"-select_streams", flujo});
  args.insert(args.end(), {"-show_entries", entradas, "-of", "csv=p=0", archivo.string()});
  std::vector<std::string> r;
  std::stringstream texto(pruebas::ejecutar(args));
  for (std::string l; std::getline(texto, l);)
    if (!l.empty()) r.push_back(l);
  return r;
}

TEST(Grabador, ConFotogramasBCadaContenedorDaTiemposYDuracionesCoherentes) {
  // B-frames put the key frame's decode time before its presentation time, the case that trips muxers.
  static const PaquetesPrueba conB = pruebas::paquetesCodificados({
      .video = "nullsrc=s=320x240:r=30,geq=lum='if(mod(floor(T),2),235,16)':cb=128:cr=128",
      .audio = "aevalsrc='if(lt(mod(t,1),0.05),0.5*sin(2*PI*1000*t),0)':s=48000",
      .segundos = 10,
      .gop = 30,
      .fotogramasB = 2,
  });
  ASSERT_TRUE(std::ranges::any_of(conB.paquetes, [](const Paquete& p) { return p.dts < p.pts - 1e-6; }));
  auto carpeta = pruebas::carpetaTemporal("grabador-fotogramas-b");
  for (FormatoGrabacion formato : {FormatoGrabacion::mp4, FormatoGrabacion::mov, FormatoGrabacion::mp4Fragmentado,
                                   FormatoGrabacion::movFragmentado}) {
    SCOPED_TRACE(std::string(textoDe(formato)));
    Grabador g(ajustesEn(carpeta / std::string(textoDe(formato)), formato));
    Registro r;
    r.conectar(g);
    alimentar(g, conB, 0.5);
    ASSERT_EQ(g.archivos().size(), 1u);
    const fs::path archivo = g.archivos()[0];
    ASSERT_EQ(r.cerrados.size(), 1u);
    EXPECT_FALSE(r.cerrados[0].second) << *r.cerrados[0].second;

    auto s = pruebas::sondear(archivo);
    ASSERT_TRUE(s.abre);
    EXPECT_NEAR(s.video.inicio, 0, 1e-3) << "the key frame shows at zero";
    // The file's audio opens with packets of 1024 samples at their own times, not with one packet stretched
    // over the B-frame delay (which would put the audio that follows 67 ms late against its first packet).
    // Plain files keep their warm-up packets before zero, cut by the edit list.
    const auto lineas = lineasSonda(archivo, "a", "packet=pts_time");
    ASSERT_GE(lineas.size(), 6u);
    std::vector<double> tiempos;
    for (std::size_t i = 0; i < 6; ++i) tiempos.push_back(std::stod(lineas[i]));
    for (std::size_t i = 1; i < tiempos.size(); ++i) EXPECT_NEAR(tiempos[i] - tiempos[i - 1], kPaqueteAudio, 1e-5) << i;
    const auto enCero = std::ranges::find_if(tiempos, [](double t) { return t > -kPaqueteAudio / 2; });
    ASSERT_NE(enCero, tiempos.end());
    EXPECT_NEAR(*enCero, 0, kPaqueteAudio / 2 + 1e-6);
    // Players take the movie's duration from its header: it must be the longest track's, as its edits say.
    const auto duracionArchivo = lineasSonda(archivo, "", "format=duration");
    ASSERT_EQ(duracionArchivo.size(), 1u);
    EXPECT_NEAR(std::stod(duracionArchivo[0]), std::max(s.video.duracion, s.audio.duracion), 0.002);
    EXPECT_NEAR(s.audio.duracion, s.video.duracion, kPaqueteAudio);
    pruebas::comprobarSincronia(archivo, 1.0 / 30 + 0.005, 8);
  }
}

TEST(Grabador, ReglasDeEntrada) {
  auto carpeta = pruebas::carpetaTemporal("grabador-reglas");
  const auto& m = material();

  {
    SCOPED_TRACE("dts repetido y segundo empezar con otro avcC");
    PaquetesPrueba copia = m;
    auto video = std::ranges::find_if(copia.paquetes, [](const Paquete& p) { return p.tipo == Paquete::Tipo::video && p.pts > 2; });
    copia.paquetes.insert(video, *video);
    Grabador g(ajustesEn(carpeta / "a", FormatoGrabacion::mp4));
    auto otro = m.video;
    otro.avcC.back() ^= 0xFF;
    alimentar(g, copia, 0, {{5.0, [&](Grabador& x) { x.empezar(otro, m.audio); }}});
    EXPECT_EQ(g.paquetesDescartados.load(), 1);
    ASSERT_EQ(g.archivos().size(), 1u);
    auto leidos = pruebas::leerPaquetes(g.archivos()[0]);
    EXPECT_EQ(leidos.video.avcC, m.video.avcC);
    EXPECT_EQ(pruebas::sondear(g.archivos()[0]).video.fotogramasLeidos, videosDesde(0));
  }
  for (FormatoGrabacion formato : {FormatoGrabacion::mp4, FormatoGrabacion::mp4Fragmentado}) {
    SCOPED_TRACE("audio que empieza tarde en " + std::string(textoDe(formato)));
    // The first audio packet kept starts 3200 samples after the key frame at
    // 1 s: H = -3200 + 2048, so the audio waits 1152 samples (an empty edit,
    // which a fragmented file needs as much as a plain one).
    PaquetesPrueba copia = m;
    std::erase_if(copia.paquetes, [](const Paquete& p) { return p.tipo == Paquete::Tipo::audio && p.pts < 1.06; });
    Grabador g(ajustesEn(carpeta / "b" / std::string(textoDe(formato)), formato));
    alimentar(g, copia, 0.9);
    ASSERT_EQ(g.archivos().size(), 1u);
    auto s = pruebas::sondear(g.archivos()[0]);
    EXPECT_NEAR(s.audio.inicio, 1152 / 48000.0, 1e-4);
    pruebas::comprobarSincronia(g.archivos()[0], 1.0 / 30 + 0.005, 8);
  }
  {
    SCOPED_TRACE("audio sin vídeo");
    // Video stops at 3 s; the audio keeps reaching the file, 1 s behind the
    // newest packet, before anything closes it. The same feed cut at 3 s
    // gives the bytes the file holds without that rule.
    auto bytesTrasAlimentar = [&](const fs::path& dir, bool sigueElAudio) {
      Grabador g(ajustesEn(dir, FormatoGrabacion::mp4));
      g.empezar(m.video, m.audio);
      for (const auto& p : m.paquetes)
        if (p.pts < 3.0 || (sigueElAudio && p.tipo == Paquete::Tipo::audio)) g.enviar(p);
      auto bytes = g.bytesArchivo();
      g.terminar();
      return bytes;
    };
    std::int64_t audio = 0;
    for (const auto& p : m.paquetes)
      if (p.tipo == Paquete::Tipo::audio && p.pts >= 3.05 && p.pts < 8.9) audio += static_cast<std::int64_t>(p.datos.size());
    EXPECT_GE(bytesTrasAlimentar(carpeta / "d", true) - bytesTrasAlimentar(carpeta / "e", false), audio);
  }
  {
    SCOPED_TRACE("sin fotograma clave");
    Grabador g(ajustesEn(carpeta / "c", FormatoGrabacion::mp4));
    Registro r;
    r.conectar(g);
    g.empezar(m.video, m.audio);
    for (const auto& p : m.paquetes)
      if (p.pts > 0.1 && p.pts < 0.9) g.enviar(p);
    g.terminar();
    EXPECT_TRUE(g.archivos().empty());
    EXPECT_TRUE(r.abiertos.empty());
    EXPECT_TRUE(r.cerrados.empty());
    EXPECT_FALSE(fs::exists(carpeta / "c") && !fs::is_empty(carpeta / "c"));
  }
}

TEST(Grabador, UnaCarpetaSinPermisoLlegaAlCallbackDeError) {
  const auto& m = material();
  Grabador g(ajustesEn(pruebas::carpetaSoloLectura("grabador-ro"), FormatoGrabacion::mp4Fragmentado));
  Registro r;
  r.conectar(g);
  alimentar(g, m, 0);
  EXPECT_EQ(g.estado(), Grabador::Estado::detenido);
  EXPECT_TRUE(g.archivos().empty());
  ASSERT_EQ(r.errores.size(), 1u);
  EXPECT_EQ(r.errores[0].rfind("No se pudo grabar «", 0), 0u) << r.errores[0];
  // The system's reason in the operator's words.
  EXPECT_TRUE(r.errores[0].ends_with("»: no hay permiso para escribir en esa carpeta")) << r.errores[0];
  EXPECT_TRUE(r.cerrados.empty());
  // Nothing more can be written: the owner learns it, and the file that was to be is noted as never begun.
  EXPECT_EQ(r.sinEscribir, 1);
  const auto cortes = g.cortes();
  ASSERT_EQ(cortes.size(), 1u);
  EXPECT_EQ(cortes[0].segundos, std::nullopt);
  EXPECT_EQ(cortes[0].motivo(), "no hay permiso para escribir en esa carpeta");
  EXPECT_NE(r.errores[0].find(cortes[0].archivo.string()), std::string::npos) << r.errores[0];
}

TEST(Grabador, CarpetaVaciaORelativaGrabaEnLaDeDefectoConAviso) {
  auto casa = pruebas::carpetaTemporal("grabador-casa");
  pruebas::EntornoPrueba entorno{{"HOME", casa.string()}};
  for (const char* carpeta : {"", "relativa/grabaciones"}) {
    SCOPED_TRACE(carpeta);
    Grabador g(ajustesEn(carpeta, FormatoGrabacion::mp4));
    Registro r;
    r.conectar(g);
    g.empezar(material().video, material().audio);
    for (const auto& p : material().paquetes)
      if (p.pts < 1.5) g.enviar(p);
    g.terminar();
    ASSERT_EQ(g.archivos().size(), 1u);
    EXPECT_EQ(g.archivos()[0].parent_path(), casa / "Videos");
    EXPECT_EQ(r.avisos.size(), 1u);
  }
}

// Runs only inside the process that GrabadorProceso starts and kills.
TEST(GrabadorProceso, GrabaEnTiempoRealHastaQueLoMaten) {
  const char* carpeta = std::getenv("TRAVIA_GRABADOR_HIJO");
  if (!carpeta) GTEST_SKIP() << "solo dentro del proceso que se mata";
  const auto& m = material();
  Grabador g(ajustesEn(carpeta, FormatoGrabacion::mp4Fragmentado));
  g.empezar(m.video, m.audio);
  auto inicio = std::chrono::steady_clock::now();
  for (const auto& p : m.paquetes) {
    std::this_thread::sleep_until(inicio + std::chrono::duration<double>(p.pts));
    g.enviar(p);
  }
  std::this_thread::sleep_for(std::chrono::seconds(60));
}

TEST(GrabadorProceso, UnProcesoMatadoDejaUnArchivoFragmentadoQueSeAbre) {
  material();  // encoded before the child needs it
  auto carpeta = pruebas::carpetaTemporal("grabador-sigkill");
  pruebas::OpcionesProceso o;
  o.argumentos = {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=GrabadorProceso.GrabaEnTiempoReal*"};
  o.entorno = {{"TRAVIA_GRABADOR_HIJO", carpeta.string()}};
  auto hijo = pruebas::ProcesoHijo::lanzar(o);
  ASSERT_TRUE(hijo) << hijo.error();
  // The file appears at the first key frame, when recording really starts
  // (a loaded machine may take a while to get the child there).
  pruebas::esperarQue([&] { return !fs::is_empty(carpeta); }, std::chrono::seconds(60));
  ASSERT_FALSE(fs::is_empty(carpeta));
  // The scenario itself: SIGKILL in the middle of a recording that already holds three seconds. Waiting
  // for the file to hold them, rather than for a fixed time, keeps a slow child from failing the test.
  std::vector<fs::path> archivos(fs::directory_iterator(carpeta), fs::directory_iterator{});
  ASSERT_EQ(archivos.size(), 1u);
  ASSERT_TRUE(pruebas::esperarQue(
      [&] {
        const auto parcial = pruebas::sondear(archivos[0]);
        return parcial.abre && parcial.video.fotogramasLeidos >= 3 * 30 && parcial.video.duracion >= 3.0;
      },
      std::chrono::seconds(60), std::chrono::milliseconds(200)))
      << "the child never recorded three seconds";
  ::kill(hijo->pid(), SIGKILL);
  EXPECT_TRUE(hijo->esperar(std::chrono::seconds(10)));
  archivos.assign(fs::directory_iterator(carpeta), fs::directory_iterator{});
  ASSERT_EQ(archivos.size(), 1u);
  auto s = pruebas::sondear(archivos[0]);
  ASSERT_TRUE(s.abre);
  EXPECT_EQ(s.video.codec, "h264");
  EXPECT_GE(s.video.fotogramasLeidos, 3 * 30);
  EXPECT_GE(s.video.duracion, 3.0);
  EXPECT_EQ(s.audio.codec, "aac");
}

// A moving picture, so a second of each canvas's recording weighs tens of kilobytes (the flashes weigh
// a few): the disk then fills at a moment the test chooses.
const PaquetesPrueba& materialMovido(bool vertical) {
  static const PaquetesPrueba horizontal =
      pruebas::paquetesCodificados({.video = "testsrc2=s=320x240:r=30",
                                    .audio = "sine=frequency=1000:sample_rate=48000",
                                    .segundos = 10,
                                    .gop = 30});
  static const PaquetesPrueba enPie = pruebas::paquetesCodificados({.video = "testsrc2=s=240x320:r=30",
                                                                    .audio = "sine=frequency=1000:sample_rate=48000",
                                                                    .segundos = 10,
                                                                    .gop = 30});
  return vertical ? enPie : horizontal;
}

// The top-level boxes that lie whole in the file.
std::vector<EdicionMP4::Caja> cajasEnteras(const fs::path& archivo) {
  std::ifstream f(archivo, std::ios::binary);
  const std::vector<std::uint8_t> d{std::istreambuf_iterator<char>(f), {}};
  return EdicionMP4::cajas(d, 0, d.size());
}

std::uint64_t finDeCajasEnteras(const fs::path& archivo) {
  const auto lista = cajasEnteras(archivo);
  return lista.empty() ? 0 : static_cast<std::uint64_t>(lista.back().inicio + lista.back().tam);
}

// Runs only inside the process that the next test starts in a mount namespace of its own: both canvases
// record onto one small filesystem that fills while they record.
TEST(GrabadorProceso, DosLienzosEnUnDiscoQueSeLlena) {
  const char* tamano = std::getenv("TRAVIA_GRABADOR_DISCO");
  const char* formato = std::getenv("TRAVIA_GRABADOR_FORMATO");
  const char* dondeMontar = std::getenv("TRAVIA_GRABADOR_MONTAJE");
  if (!tamano || !formato || !dondeMontar) GTEST_SKIP() << "solo dentro del proceso con su propio disco pequeño";
  // The parent's folder: the mount vanishes with this process's namespace, and the parent removes the folder.
  const fs::path carpeta = dondeMontar;
  const std::string opciones = std::string("size=") + tamano;
  if (::mount("travia-prueba", carpeta.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, opciones.c_str()) != 0)
    GTEST_SKIP() << "no se puede montar un tmpfs: " << std::strerror(errno);
  const auto f = static_cast<FormatoGrabacion>(std::stoi(formato));
  struct Lienzo {
    const PaquetesPrueba* material;
    std::unique_ptr<Grabador> grabador;
    Registro registro;
    std::size_t siguiente = 0;
  };
  Lienzo lienzos[2];
  lienzos[0].material = &materialMovido(false);
  lienzos[1].material = &materialMovido(true);
  for (int i = 0; i < 2; ++i) {
    auto& l = lienzos[i];
    l.grabador = std::make_unique<Grabador>(ajustesEn(carpeta / (i == 0 ? "horizontal" : "vertical"), f));
    l.registro.conectar(*l.grabador);
    l.grabador->empezar(l.material->video, l.material->audio);
  }
  // Both canvases in time order, as the show hands them over.
  for (;;) {
    Lienzo* proximo = nullptr;
    for (auto& l : lienzos) {
      if (l.siguiente < l.material->paquetes.size() &&
          (!proximo || l.material->paquetes[l.siguiente].pts < proximo->material->paquetes[proximo->siguiente].pts))
        proximo = &l;
    }
    if (!proximo) break;
    proximo->grabador->enviar(proximo->material->paquetes[proximo->siguiente++]);
    // Each packet written before the next is handed over, so the disk fills at the same moment every run.
    proximo->grabador->bytesArchivo();
  }
  for (auto& l : lienzos) l.grabador->terminar();

  for (auto& l : lienzos) {
    const auto archivos = l.grabador->archivos();
    ASSERT_EQ(archivos.size(), 1u);
    const fs::path archivo = archivos[0];
    SCOPED_TRACE(archivo.string() + ", " + std::to_string(fs::file_size(archivo)) + " bytes");
    EXPECT_EQ(l.registro.errores,
              std::vector<std::string>{"No se pudo grabar «" + archivo.string() + "»: el disco está lleno"});
    EXPECT_EQ(l.registro.sinEscribir, 1) << "nada más se escribe en un archivo que no se divide";
    const auto cortes = l.grabador->cortes();
    ASSERT_EQ(cortes.size(), 1u);
    EXPECT_EQ(cortes[0].archivo, archivo);
    EXPECT_EQ(cortes[0].motivo(), "el disco está lleno");
    ASSERT_TRUE(cortes[0].segundos.has_value());
    ASSERT_EQ(l.registro.cerrados.size(), 1u);
    EXPECT_TRUE(l.registro.cerrados[0].second) << "el cierre también informa del fallo";
    EXPECT_EQ(finDeCajasEnteras(archivo), fs::file_size(archivo)) << "el archivo acaba en una caja entera";
    EXPECT_EQ(pruebas::erroresDecodificacion(archivo), "");
    const auto s = pruebas::sondear(archivo);
    ASSERT_TRUE(s.abre);
    EXPECT_GE(s.video.fotogramasLeidos, 30) << "lo grabado antes de llenarse sigue ahí";
    // The cut is told as the file holds it: what was written whole before it.
    EXPECT_NEAR(*cortes[0].segundos, s.video.duracion, 1.0 / 30 + 1e-3);
    EXPECT_EQ(s.audio.codec, "aac");
    const bool plano = std::ranges::count(cajasEnteras(archivo), std::string("moof"), &EdicionMP4::Caja::tipo) == 0;
    std::cout << "lienzo " << archivo.parent_path().filename() << ": " << fs::file_size(archivo) << " bytes, "
              << s.video.fotogramasLeidos << " fotogramas, " << (plano ? "plano" : "fragmentado") << "\n";
  }
}

TEST(GrabadorProceso, UnDiscoLlenoDejaEnAmbosLienzosArchivosQueSeDecodificanEnteros) {
  // Catches recordings that end inside a box after a full disk, which readers refuse or stop short on.
  materialMovido(false);  // encoded before the child needs it
  materialMovido(true);
  if (!pruebas::montajesPropiosPosibles())
    GTEST_SKIP() << "sin un espacio de montajes propio no hay un disco pequeño que llenar";
  struct Caso {
    const char* disco;  // both recordings together hold about 2.6 MB
    FormatoGrabacion formato;
  };
  // The disk fills early, halfway and late; a plain recording is made plain where its header still fits.
  for (const Caso& c : {Caso{"600k", FormatoGrabacion::mp4}, Caso{"1300k", FormatoGrabacion::mp4},
                        Caso{"2000k", FormatoGrabacion::mov}, Caso{"1300k", FormatoGrabacion::mp4Fragmentado}}) {
    SCOPED_TRACE(std::string(c.disco) + " " + std::string(textoDe(c.formato)));
    pruebas::OpcionesProceso o;
    o.argumentos = pruebas::enMontajesPropios(
        {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=GrabadorProceso.DosLienzosEnUnDisco*"});
    o.entorno = {{"TRAVIA_GRABADOR_DISCO", c.disco},
                 {"TRAVIA_GRABADOR_FORMATO", std::to_string(static_cast<int>(c.formato))},
                 {"TRAVIA_GRABADOR_MONTAJE", pruebas::carpetaTemporal("grabador-disco").string()}};
    auto r = pruebas::ejecutarProceso(o, std::chrono::seconds(180));
    ASSERT_TRUE(r) << r.error();
    if (r->salida.find("[  SKIPPED ] 1 test") != std::string::npos) GTEST_SKIP() << r->salida;
    EXPECT_EQ(r->codigo, 0) << r->salida;
    EXPECT_NE(r->salida.find("[  PASSED  ] 1 test"), std::string::npos) << r->salida;
  }
}

// A canvas that flips black/white every second of session time, beside a
// tone source with a 50 ms 1 kHz burst at the same instants.
class LienzoDestellos {
 public:
  AccesoLienzo acceso() {
    AccesoLienzo a;
    a.formato = {320, 240, 30};
    a.suscribir = [this](ReceptorFotogramas r) {
      receptor_ = std::move(r);
      return std::function<void()>([this] { receptor_ = nullptr; });
    };
    return a;
  }

  // Ten seconds of frames and audio blocks from the session's origin, faster
  // than real time; the encoder is drained after each frame to keep up.
  void emitir(SesionCodificacion& sesion) {
    const double origen = sesion.origen();
    std::int64_t muestra = 0;
    for (int k = 0; k < 300; ++k) {
      if (receptor_) receptor_(pruebas::fotogramaDestello(320, 240, k, 30), origen + k / 30.0);
      for (; muestra < (k + 1) * 1600; muestra += 1024) sesion.recibirAudio(pruebas::bloqueDestello(muestra, origen));
      sesion.video->vaciar();
    }
  }

 private:
  ReceptorFotogramas receptor_;
};

TEST(Grabador, SesionDeCodificacionDeDiezSegundosEnTresFormatos) {
  auto carpeta = pruebas::carpetaTemporal("grabador-sesion");
  const FormatoGrabacion formatos[] = {FormatoGrabacion::mp4, FormatoGrabacion::mov, FormatoGrabacion::mp4Fragmentado};
  std::vector<std::shared_ptr<Grabador>> grabadores;
  for (FormatoGrabacion f : formatos) grabadores.push_back(std::make_shared<Grabador>(ajustesEn(carpeta, f)));
  LienzoDestellos lienzo;
  AjustesCodificadorVideo video;
  video.ancho = 320;
  video.alto = 240;
  video.fps = 30;
  video.bitrateKbps = 1000;
  video.intervaloClaveSegundos = 1.0;
  auto sesion = SesionCodificacion::crear(Orientacion::horizontal, lienzo.acceso(), video, 160,
                                          {grabadores.begin(), grabadores.end()});
  ASSERT_TRUE(sesion) << sesion.error();
  lienzo.emitir(**sesion);
  (*sesion)->terminar();
  const auto descartadosCodificador = (*sesion)->video->estadisticas().fotogramasDescartados;

  for (std::size_t i = 0; i < grabadores.size(); ++i) {
    auto& g = *grabadores[i];
    SCOPED_TRACE(std::string(textoDe(formatos[i])));
    g.terminar();
    ASSERT_EQ(g.archivos().size(), 1u);
    auto s = pruebas::sondear(g.archivos()[0]);
    ASSERT_TRUE(s.abre);
    EXPECT_EQ(s.video.codec, "h264");
    EXPECT_EQ(s.video.ancho, 320);
    EXPECT_EQ(s.video.alto, 240);
    EXPECT_EQ(s.video.ritmo, "30/1");
    EXPECT_EQ(s.video.fotogramasLeidos, 300 - descartadosCodificador - g.paquetesDescartados.load());
    EXPECT_EQ(s.audio.codec, "aac");
    EXPECT_EQ(s.audio.perfil, "LC");
    EXPECT_EQ(s.audio.frecuencia, 48000);
    EXPECT_EQ(s.audio.canales, 2);
    EXPECT_NEAR(s.audio.inicio, 0, 1e-6);
    EXPECT_NEAR(s.audio.duracion, s.video.duracion, kPaqueteAudio);
    pruebas::comprobarSincronia(g.archivos()[0], 1.0 / 30 + 0.005, 9);
  }
}

// Runs only inside the process that the next test starts with a file size
// limit: a write that fails mid-recording must reach the operator at once.
TEST(GrabadorProceso, EscrituraQueFallaALaMitad) {
  const char* carpeta = std::getenv("TRAVIA_GRABADOR_LIMITE");
  if (!carpeta) GTEST_SKIP() << "solo dentro del proceso con límite de tamaño";
  ::signal(SIGXFSZ, SIG_IGN);  // writes past the limit fail with EFBIG instead
  rlimit limite{20000, 20000};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limite), 0);
  Grabador g(ajustesEn(carpeta, FormatoGrabacion::mp4));
  Registro r;
  r.conectar(g);
  alimentar(g, material(), 0);
  ASSERT_EQ(r.errores.size(), 1u) << "una sola vez por archivo";
  ASSERT_EQ(r.cerrados.size(), 1u);
  EXPECT_EQ(r.errores[0],
            "No se pudo grabar «" + r.cerrados[0].first.string() + "»: el archivo supera el tamaño máximo permitido");
  EXPECT_EQ(r.sinEscribir, 1);
  ASSERT_EQ(r.cerrados.size(), 1u);
  EXPECT_TRUE(r.cerrados[0].second) << "el cierre también informa del fallo";
  EXPECT_GT(g.paquetesDescartados.load(), 0);
  // What was written before the limit stays readable: the file ends at a whole box, plain or fragmented.
  const fs::path archivo = r.cerrados[0].first;
  EXPECT_EQ(finDeCajasEnteras(archivo), fs::file_size(archivo));
  EXPECT_EQ(pruebas::erroresDecodificacion(archivo), "");
}

// Runs only inside the process that the next test starts: the file may grow no further than it is once every
// packet is handed over (a disk that fills in the last second), or than nothing at all (a disk already full).
TEST(GrabadorProceso, ArchivoQueNoPuedeCrecer) {
  const char* carpeta = std::getenv("TRAVIA_GRABADOR_CIERRE");
  const char* formato = std::getenv("TRAVIA_GRABADOR_FORMATO");
  const char* desde = std::getenv("TRAVIA_GRABADOR_CONGELAR");
  if (!carpeta || !formato || !desde) GTEST_SKIP() << "solo dentro del proceso con límite de tamaño";
  const auto& m = material();
  ::signal(SIGXFSZ, SIG_IGN);  // writes past the limit fail with EFBIG instead
  const auto limitar = [](rlim_t bytes) {
    rlimit limite{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limite), 0);
    limite.rlim_cur = bytes;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limite), 0);
  };
  const bool alEmpezar = std::string_view(desde) == "inicio";
  if (alEmpezar) limitar(0);
  Grabador g(ajustesEn(carpeta, static_cast<FormatoGrabacion>(std::stoi(formato))));
  Registro r;
  r.conectar(g);
  g.empezar(m.video, m.audio);
  for (const Paquete& p : m.paquetes) g.enviar(p);
  ASSERT_EQ(g.archivos().size(), 1u) << "every packet is on the queue's side";
  const fs::path archivo = g.archivos()[0];
  if (!alEmpezar) {
    g.bytesArchivo();  // every packet handed to the writer; only the last fragment is still to be written
    limitar(fs::file_size(archivo));
  }
  g.terminar();
  limitar(RLIM_INFINITY);

  const std::string motivo = "el archivo supera el tamaño máximo permitido";
  EXPECT_EQ(r.errores, std::vector<std::string>{"No se pudo grabar «" + archivo.string() + "»: " + motivo});
  const auto cortes = g.cortes();
  ASSERT_EQ(cortes.size(), 1u) << "a failure at the end is a cut";
  EXPECT_EQ(cortes[0].archivo, archivo);
  EXPECT_EQ(cortes[0].motivo(), motivo);
  if (alEmpezar) {
    EXPECT_EQ(cortes[0].segundos, std::nullopt) << "nothing was recorded";
    EXPECT_FALSE(fs::exists(archivo)) << "no empty file is left behind";
    EXPECT_TRUE(g.archivos().empty());
    return;
  }
  EXPECT_EQ(g.archivos(), std::vector<fs::path>{archivo});
  EXPECT_EQ(finDeCajasEnteras(archivo), fs::file_size(archivo));
  EXPECT_EQ(pruebas::erroresDecodificacion(archivo), "");
  const auto s = pruebas::sondear(archivo);
  ASSERT_TRUE(s.abre);
  EXPECT_LT(s.video.duracion, 9.5) << "the last fragment is not in the file";
  ASSERT_TRUE(cortes[0].segundos.has_value());
  EXPECT_NEAR(*cortes[0].segundos, s.video.duracion, 1.0 / 30 + 1e-3) << "the cut is told as the file holds it";
  std::cout << archivo.filename() << ": " << s.video.duracion << " s guardados, contados " << *cortes[0].segundos
            << " s\n";
}

// Catches a failure met only as a file is finished (the last fragment of a plain or fragmented recording)
// reaching no one but the closing callback, so the recording was called whole; a cut told longer than what the
// file keeps; and a recording that wrote nothing leaving an empty file that does not open.
TEST(GrabadorProceso, UnFalloAlTerminarEsUnCorteContadoComoLoQueElArchivoGuarda) {
  material();  // encoded before the child needs it
  struct Caso {
    const char* nombre;
    FormatoGrabacion formato;
    const char* congelar;
  };
  for (const Caso& c : {Caso{"mp4, el último fragmento", FormatoGrabacion::mp4, "fin"},
                        Caso{"mp4 fragmentado, el último fragmento", FormatoGrabacion::mp4Fragmentado, "fin"},
                        Caso{"mp4, un disco sin sitio desde el principio", FormatoGrabacion::mp4, "inicio"}}) {
    SCOPED_TRACE(c.nombre);
    const auto carpeta = pruebas::carpetaTemporal("grabador-cierre");
    pruebas::OpcionesProceso o;
    o.argumentos = {fs::read_symlink("/proc/self/exe").string(),
                    "--gtest_filter=GrabadorProceso.ArchivoQueNoPuedeCrecer"};
    o.entorno = {{"TRAVIA_GRABADOR_CIERRE", carpeta.string()},
                 {"TRAVIA_GRABADOR_FORMATO", std::to_string(static_cast<int>(c.formato))},
                 {"TRAVIA_GRABADOR_CONGELAR", c.congelar}};
    auto r = pruebas::ejecutarProceso(o, std::chrono::seconds(120));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->codigo, 0) << r->salida;
    EXPECT_NE(r->salida.find("[  PASSED  ] 1 test"), std::string::npos) << r->salida;
  }
}

TEST(GrabadorProceso, UnFalloDeEscrituraLlegaAlCallbackDeError) {
  material();
  auto carpeta = pruebas::carpetaTemporal("grabador-limite");
  pruebas::OpcionesProceso o;
  o.argumentos = {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=GrabadorProceso.EscrituraQueFalla*"};
  o.entorno = {{"TRAVIA_GRABADOR_LIMITE", carpeta.string()}};
  auto r = pruebas::ejecutarProceso(o, std::chrono::seconds(120));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->codigo, 0) << r->salida;
  EXPECT_NE(r->salida.find("[  PASSED  ] 1 test"), std::string::npos) << r->salida;
}

}  // namespace
}  // namespace travia

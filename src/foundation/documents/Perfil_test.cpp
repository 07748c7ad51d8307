/*
 * Exercises how a profile is built, read, repaired and saved as perfil.json. Most tests write raw
 * text into a private data folder, load it with Perfil::cargar, then compare the profile, the
 * bytes left on disk and the warnings handed out. The warning queue, the rename hook, the
 * installed key store and the working directory are shared by the whole process, so a test that
 * changes one drains it or puts it back. Loading may create the data folder but must leave the
 * document's bytes alone; changing them is the job of guardar.
 */
#include "foundation/documents/Perfil.h"

#include <fstream>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "foundation/documents/ArchivoDocumento.h"
#include "testing/EntornoPrueba.h"
#include "testing/RecursosPrueba.h"
#include "testing/foundation/AlmacenClavesMemoria.h"

namespace travia {
namespace {

using pruebas::CarpetaTemporal;
using pruebas::leerArchivo;

// Creates the parent folders first, because an ofstream does not create them. Binary mode keeps
// the bytes exactly as given, so they can be compared with leerArchivo later, and the temporary
// stream closes at the end of its statement, so the file is complete when this returns.
void escribir(const std::filesystem::path& p, const std::string& texto) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << texto;
}

// Every test gets its own data folder through TRAVIA_DATOS.
class PerfilEnDisco : public ::testing::Test {
 protected:
  // Must stay declared before entorno: members are built in declaration order and entorno takes
  // its path from tmp.
  CarpetaTemporal tmp{"travia-documentos"};
  pruebas::EntornoPrueba entorno{{"TRAVIA_DATOS", (tmp.ruta() / "datos").string()}};
  // Spells the path out instead of asking Perfil::carpeta, which creates the folder as a side
  // effect and would spoil a check on what loading itself creates.
  std::filesystem::path archivo() const { return tmp.ruta() / "datos" / "perfil.json"; }
  // Warnings outlive the fixture. Without this drain, a test that loads a bad file and does not
  // read its warning would upset the next test that expects exactly one.
  void TearDown() override { tomarAvisosDocumentos(); }
};

TEST(Perfil, ValoresPorDefecto) {
  // The default recording folder is worked out from HOME when a Perfil is constructed, so the
  // variable has to be set before p exists.
  pruebas::EntornoPrueba entorno{{"HOME", "/home/operador"}};
  const Perfil p;
  EXPECT_TRUE(p.destinos.empty());
  EXPECT_EQ(p.salida.bitrateVideoKbps, 6000);
  EXPECT_EQ(p.salida.bitrateAudioKbps, 160);
  EXPECT_EQ(p.salida.controlTasa, ControlTasaVivo::cbr);
  EXPECT_EQ(p.salida.intervaloClaveSegundos, 2.0);
  EXPECT_EQ(p.salida.perfil, PerfilVideoVivo::main);
  EXPECT_EQ(p.salida.carpetaGrabacion, "/home/operador/Videos/Quelmara Travia");
  EXPECT_EQ(p.salida.formatoGrabacion, FormatoGrabacionVivo::mp4Fragmentado);
  EXPECT_EQ(p.salida.calidadGrabacion, CalidadGrabacionVivo::igualQueTransmision);
  EXPECT_FALSE(p.salida.grabarAlTransmitir);
  EXPECT_EQ(p.salida.lienzoGrabacion, Orientacion::horizontal);
  EXPECT_FALSE(p.salida.grabarAmbosLienzos);
  EXPECT_EQ(p.video.horizontal, (FormatoVideo{1920, 1080, 30}));
  EXPECT_EQ(p.video.vertical, (FormatoVideo{1080, 1920, 30}));
  EXPECT_TRUE(p.video.verticalActivo);
  // The values follow the order in which the record declares its members, so reordering members
  // there means reordering them here and in the next check.
  EXPECT_EQ(p.audio, (AjustesAudio{"", "predeterminado", "", 0.0, false, 0.0, false}));
  EXPECT_EQ(p.general, (AjustesGenerales{true, true, false, 300, "fade_transition", true, IdiomaApp::automatico}));
}

TEST(Perfil, IgualdadRespetaElOrdenDeLosDestinos) {
  // Each destination gets an id of its own when built. Copying the same a and b into both lists
  // keeps the ids equal, so {a, b} against {b, a} differs in order alone.
  DestinoEmision a{.servicioID = "youtube", .nombre = "YouTube", .servidor = "rtmp://a/live"};
  DestinoEmision b{.servicioID = "twitch", .nombre = "Twitch", .servidor = "rtmp://b/app"};
  Perfil p1, p2;
  // Gives both profiles the same recording folder, so the destination lists alone decide the
  // comparison.
  p2.salida.carpetaGrabacion = p1.salida.carpetaGrabacion;
  p1.destinos = {a, b};
  p2.destinos = {b, a};
  EXPECT_NE(p1, p2);
  p2.destinos = {a, b};
  EXPECT_EQ(p1, p2);
}

TEST_F(PerfilEnDisco, SinArchivoDaElPerfilPorDefectoYNoCreaNada) {
  EXPECT_EQ(Perfil::cargar(), Perfil{});
  EXPECT_TRUE(std::filesystem::is_directory(tmp.ruta() / "datos")) << "reading the folder creates it";
  EXPECT_FALSE(std::filesystem::exists(archivo())) << "loading must never write the file";
}

// The repair keeps whatever part of a file still fits and fills only gaps from the defaults; a member that is
// present but wrong still fails, and the whole profile falls back to the defaults.
TEST_F(PerfilEnDisco, LecturaEstrictaYReparacion) {
  const auto defecto = Perfil{};
  // Builds an expected profile: the defaults with one change applied.
  auto con = [&](auto cambiar) {
    Perfil p = defecto;
    cambiar(p);
    return p;
  };
  // Holds every member, so cases derived from it pass the strict read unless the changed value is
  // wrong. The short handwritten cases, such as the one with only idioma, lack members and depend
  // on the repair.
  nlohmann::json completo = defecto;
  // Replaces the value at one JSON pointer in a copy, so completo stays intact for the next case.
  auto completoCon = [&](const nlohmann::json::json_pointer& ptr, nlohmann::json valor) {
    auto j = completo;
    j[ptr] = std::move(valor);
    return j.dump();
  };
  // The element has everything but lienzo. A gap inside a list element is not filled, so the
  // expected result is the default profile with no destinations.
  const std::string destinoSinLienzo =
      R"({"destinos":[{"id":"6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F","servicioID":"x","nombre":"X","servidor":"rtmp://x/y","activo":true}]})";
  struct Caso {
    const char* nombre;
    std::string contenido;
    Perfil esperado;
  };
  // A number counts as whole by its value and not by how it is written: 60.0 reads as 60 frames,
  // while 29.97 and 6000.5 have a fraction and send the whole profile back to the defaults.
  // Enumerations match by exact text, so "cbr" fails where "VBR" passes.
  const Caso casos[] = {
      {"archivo vacío", "", defecto},
      {"arreglo", "[]", defecto},
      {"texto plano", "no es json", defecto},
      {"solo idioma", R"({"general":{"idioma":"ingles"}})", con([](Perfil& p) { p.general.idioma = IdiomaApp::ingles; })},
      {"solo bitrate", R"({"salida":{"bitrateVideoKbps":8000}})", con([](Perfil& p) { p.salida.bitrateVideoKbps = 8000; })},
      {"destino sin lienzo", destinoSinLienzo, defecto},
      {"formato que es un número", R"({"video":{"horizontal":5}})", defecto},
      {"idioma con tilde", R"({"general":{"idioma":"Español"}})", defecto},
      {"control en minúsculas", R"({"salida":{"controlTasa":"cbr"}})", defecto},
      {"null donde hay objeto", R"({"audio":null})", defecto},
      {"fps fraccionario", completoCon("/video/horizontal/fps"_json_pointer, 29.97), defecto},
      {"bitrate fraccionario", completoCon("/salida/bitrateVideoKbps"_json_pointer, 6000.5), defecto},
      {"VBR y miembros extra", [&] {
         // Unknown members, a number at the top level and a list inside general, are ignored, so
         // the result differs from the defaults only in the rate control.
         auto j = completo;
         j["salida"]["controlTasa"] = "VBR";
         j["desconocido"] = 1;
         j["general"]["otro"] = {1, 2};
         return j.dump();
       }(),
       con([](Perfil& p) { p.salida.controlTasa = ControlTasaVivo::vbr; })},
      {"fps entero escrito con decimales", completoCon("/video/vertical/fps"_json_pointer, 60.0),
       con([](Perfil& p) { p.video.vertical.fps = 60; })},
      {"calidad con tilde exacta", completoCon("/salida/calidadGrabacion"_json_pointer, "Alta calidad, tamaño de archivo medio"),
       con([](Perfil& p) { p.salida.calidadGrabacion = CalidadGrabacionVivo::alta; })},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    escribir(archivo(), c.contenido);
    EXPECT_EQ(Perfil::cargar(), c.esperado);
    EXPECT_EQ(leerArchivo(archivo()), c.contenido) << "loading must never write the file";
  }
}

// A canvas format beyond what the settings window offers (a render thread spinning at 100000 frames a
// second, a canvas too large to allocate) is held inside it on load, and one that cannot be used at all (a
// side or a rate below 1) becomes that canvas's default rather than a 1 × 1 canvas at 1 frame a second,
// with one warning naming each field; formats the window could never write but that harm nothing, and the
// file itself, stay as they are.
TEST_F(PerfilEnDisco, FormatosFueraDeLoQueSeOfreceSeCorrigenConAviso) {
  struct Caso {
    const char* nombre;
    FormatoVideo horizontal, vertical;
    FormatoVideo esperadoH, esperadoV;
    std::vector<std::string> campos;  // each named in the warning
  };
  // An oversized canvas shrinks with its proportions kept: 1920 × 1080 on the vertical canvas is
  // limited to 1440 wide, a factor of 0.75, which makes the height 810. In the same way 100000 ×
  // 50000 becomes 1440 × 720. One unusable side replaces both, since a default side beside a
  // stored one would distort the picture, while the rate is judged by itself: 1280 × 0 at 60
  // becomes 1920 × 1080, still at 60.
  const Caso casos[] = {
      {"válido, de la lista", {1280, 720, 60}, {720, 1280, 24}, {1280, 720, 60}, {720, 1280, 24}, {}},
      {"pequeño, lento o fuera de la lista, sin daño",
       {64, 36, 5},
       {1000, 1600, 29},
       {64, 36, 5},
       {1000, 1600, 29},
       {}},
      {"fps enorme",
       {1920, 1080, 100000},
       {1080, 1920, 30},
       {1920, 1080, 60},
       {1080, 1920, 30},
       {"video.horizontal.fps 100000 → 60"}},
      {"ceros y negativos",
       {0, -5, 0},
       {1080, 1920, -30},
       {1920, 1080, 30},
       {1080, 1920, 30},
       {"video.horizontal.ancho 0 → 1920", "video.horizontal.alto -5 → 1080", "video.horizontal.fps 0 → 30",
        "video.vertical.fps -30 → 30"}},
      {"lado negativo y lado cero a 0 fps",
       {-1920, 0, 0},
       {0, 0, 0},
       {1920, 1080, 30},
       {1080, 1920, 30},
       {"video.horizontal.ancho -1920 → 1920", "video.horizontal.alto 0 → 1080", "video.horizontal.fps 0 → 30",
        "video.vertical.ancho 0 → 1080", "video.vertical.alto 0 → 1920", "video.vertical.fps 0 → 30"}},
      {"un solo lado inservible: el tamaño entero vuelve al de siempre, el ritmo se queda",
       {1280, 0, 60},
       {-1, 1920, 24},
       {1920, 1080, 60},
       {1080, 1920, 24},
       {"video.horizontal.ancho 1280 → 1920", "video.horizontal.alto 0 → 1080", "video.vertical.ancho -1 → 1080"}},
      {"los extremos del entero",
       {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(),
        std::numeric_limits<std::int64_t>::max()},
       {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(),
        std::numeric_limits<std::int64_t>::min()},
       {2160, 2160, 60},
       {1080, 1920, 30},
       {"video.horizontal.fps 9223372036854775807 → 60", "video.vertical.ancho -9223372036854775808 → 1080",
        "video.vertical.fps -9223372036854775808 → 30"}},
      {"impar y mínimo, válidos", {1001, 563, 7}, {1, 1, 1}, {1001, 563, 7}, {1, 1, 1}, {}},
      {"tamaños enormes",
       {100000, 100000, 30},
       {100000, 50000, 60},
       {2160, 2160, 30},
       {1440, 720, 60},
       {"video.horizontal.ancho 100000 → 2160", "video.horizontal.alto 100000 → 2160",
        "video.vertical.ancho 100000 → 1440", "video.vertical.alto 50000 → 720"}},
      {"apaisado en el lienzo vertical",
       {3840, 2160, 60},
       {1920, 1080, 30},
       {3840, 2160, 60},
       {1440, 810, 30},
       {"video.vertical.ancho 1920 → 1440", "video.vertical.alto 1080 → 810"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Runs each case by both routes. The complete document passes the strict read, and the one
    // without idioma has to be repaired; the canvas limits must give the same result either way.
    for (const bool estricto : {true, false}) {
      SCOPED_TRACE(estricto ? "lectura estricta" : "lectura reparada");
      nlohmann::json j = Perfil{};
      j["video"]["horizontal"] = c.horizontal;
      j["video"]["vertical"] = c.vertical;
      if (!estricto) j["general"].erase("idioma");
      escribir(archivo(), j.dump());
      const auto p = Perfil::cargar();
      EXPECT_EQ(p.video.horizontal, c.esperadoH);
      EXPECT_EQ(p.video.vertical, c.esperadoV);
      EXPECT_EQ(leerArchivo(archivo()), j.dump()) << "loading must never write the file";
      // Taking the warnings also empties the queue, so it has to happen in every pass, including
      // those that expect none, or the next pass would count them.
      const auto avisos = tomarAvisosDocumentos();
      if (c.campos.empty()) {
        // The message after << is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(avisos.empty()) << avisos.front();
        continue;
      }
      // Has to be an ASSERT: the lines below index avisos[0].
      ASSERT_EQ(avisos.size(), 1u);
      EXPECT_NE(avisos[0].find("perfil.json"), std::string::npos) << avisos[0];
      // Looks for each text anywhere in the warning, so a case may list only some of the corrected
      // fields. The one with the integer extremes names the horizontal rate but not the two sides
      // that were also reduced.
      for (const auto& campo : c.campos) EXPECT_NE(avisos[0].find(campo), std::string::npos) << avisos[0];
    }
  }
}

// Catches a rate no whole number can hold (written as 1e999, or null as a non-finite number is written)
// read into a canvas, or dropped without a word.
TEST_F(PerfilEnDisco, RitmoNoFinitoDaLosValoresInicialesConAviso) {
  // The first two overflow a double, null is not a number, and 1e30 is a finite double but far
  // beyond a 64-bit integer.
  for (const char* fps : {"1e999", "-1e999", "null", "1e30"}) {
    SCOPED_TRACE(fps);
    nlohmann::json j = Perfil{};
    j["salida"]["bitrateVideoKbps"] = 8000;
    // The rate is edited into the text because a json value cannot produce it: nlohmann writes an
    // infinite number as null, so 1e999 could not come out of dump().
    std::string texto = j.dump();
    const std::string ritmo = R"("fps":30)";
    // Only the first match is replaced. Keys are dumped in sorted order, so that is the horizontal
    // canvas's rate; the vertical one stays at 30 and still has to come out as its default. The
    // search text has no space after the colon because dump() without an indent writes none.
    texto.replace(texto.find(ritmo), ritmo.size(), std::string(R"("fps":)") + fps);
    escribir(archivo(), texto);
    const auto p = Perfil::cargar();
    EXPECT_EQ(p.video.horizontal, FormatoVideo::horizontal);
    EXPECT_EQ(p.video.vertical, FormatoVideo::vertical);
    const auto avisos = tomarAvisosDocumentos();
    ASSERT_EQ(avisos.size(), 1u);
    EXPECT_NE(avisos[0].find("perfil.json"), std::string::npos) << avisos[0];
    // The save keeps the bad file aside, so the next case's is told anew.
    ASSERT_TRUE(p.guardar());
  }
}

// The id is accepted in lower case, held in upper case and saved that way, so one destination has
// a single spelling once it has been loaded. The name of the canvas gets no such leeway.
TEST_F(PerfilEnDisco, DestinoEnMayusculasLeidoEnCualquierCaso) {
  nlohmann::json j = Perfil{};
  j["destinos"] = nlohmann::json::parse(
      R"([{"id":"6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f","servicioID":"twitch","nombre":"Twitch","servidor":"rtmp://b/app","activo":false,"lienzo":"Vertical"}])");
  escribir(archivo(), j.dump());
  const auto p = Perfil::cargar();
  ASSERT_EQ(p.destinos.size(), 1u);
  EXPECT_EQ(p.destinos[0].id.texto(), "6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F");
  EXPECT_FALSE(p.destinos[0].activo);
  EXPECT_EQ(p.destinos[0].lienzo, Orientacion::vertical);
  ASSERT_TRUE(p.guardar());
  // Here the colon is followed by a space, since the saved document is indented, unlike the
  // compact text from j.dump().
  EXPECT_NE(leerArchivo(archivo()).find("\"id\": \"6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F\""), std::string::npos);

  // Each round starts again from the valid j and spoils one member, so a rejection can only come
  // from that member. A UUID in braces is refused too.
  for (const char* malo : {R"("lienzo":"vertical")", R"("id":"no-es-uuid")", R"("id":"{6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F}")"}) {
    SCOPED_TRACE(malo);
    auto texto = j.dump();
    // Keeps the key with its quotes and colon, for example "lienzo":, so the search cannot stop at
    // lienzoGrabacion.
    const std::string clave = std::string(malo).substr(0, std::string(malo).find(':') + 1);
    const auto inicio = texto.find(clave);
    // The old value ends at the next comma or closing brace, which works because neither the
    // stored id nor the canvas name contains one.
    const auto fin = texto.find_first_of(",}", inicio);
    texto.replace(inicio, fin - inicio, malo);
    escribir(archivo(), texto);
    // One bad destination is not skipped by itself: the whole profile falls back to the defaults,
    // whose list is empty.
    EXPECT_TRUE(Perfil::cargar().destinos.empty());
  }
}

TEST_F(PerfilEnDisco, GuardadoOrdenadoEstableYLegible) {
  Perfil p;
  p.destinos.push_back({.servicioID = "youtube", .nombre = "YouTube", .servidor = "rtmps://a/live2"});
  p.general.idioma = IdiomaApp::ingles;
  p.salida.intervaloClaveSegundos = 2.5;
  ASSERT_TRUE(p.guardar());
  const auto primera = leerArchivo(archivo());
  ASSERT_TRUE(p.guardar());
  EXPECT_EQ(leerArchivo(archivo()), primera) << "saving twice must give identical bytes";
  // Also proves that the id made for the new destination and the fractional interval 2.5 survive
  // the round trip.
  EXPECT_EQ(Perfil::cargar(), p);

  // Members sorted by name at every level, as the written order table lists them.
  const auto orden = [&](std::initializer_list<const char*> claves) {
    // Zero works as the start because the opening brace holds position 0, so even the first key is
    // found beyond it.
    std::size_t anterior = 0;
    for (const char* c : claves) {
      // Finds the first place where the name is used as a key; the colon rules out equal text used
      // as a value. That is why alto, ancho and fps are listed once, under horizontal: a second
      // search for them would return the same positions and break the rising order.
      const auto pos = primera.find(std::string("\"") + c + "\":");
      ASSERT_NE(pos, std::string::npos) << c;
      EXPECT_GT(pos, anterior) << c;
      anterior = pos;
    }
  };
  orden({"audio", "dispositivoMonitoreo", "escritorio", "escritorioSilenciado", "microfono", "microfonoSilenciado",
         "volumenEscritorioDB", "volumenMicrofonoDB", "destinos", "activo", "id", "lienzo", "nombre", "servicioID",
         "servidor", "general", "confirmarAlDetener", "confirmarAlIniciar", "duracionTransicionMs", "idioma",
         "modoEstudio", "mostrarVertical", "transicion", "salida", "bitrateAudioKbps", "bitrateVideoKbps",
         "calidadGrabacion", "carpetaGrabacion", "controlTasa", "formatoGrabacion", "grabarAlTransmitir",
         "grabarAmbosLienzos", "intervaloClaveSegundos", "lienzoGrabacion", "perfil", "video", "horizontal", "alto",
         "ancho", "fps", "vertical", "verticalActivo"});
  EXPECT_NE(primera.find("\n  \"audio\": {\n    \"dispositivoMonitoreo\""), std::string::npos) << "indented for reading";
}

TEST_F(PerfilEnDisco, ValorQueJsonNoAdmiteNoEscribeNada) {
  ASSERT_TRUE(Perfil{}.guardar());
  const auto antes = leerArchivo(archivo());
  Perfil p;
  // nlohmann would write an infinity as null without complaint, leaving a document whose volume is
  // no longer a number. The save has to refuse it instead.
  p.audio.volumenMicrofonoDB = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(p.guardar());
  // Starts again from the defaults so that the infinity is gone and the text is the only reason
  // for the second refusal.
  p = Perfil{};
  // These bytes are not valid UTF-8. nlohmann's dump throws on such text by default, and guardar
  // is expected to answer false rather than let an exception out.
  p.general.transicion = "\xFF\xFE";
  EXPECT_FALSE(p.guardar());
  EXPECT_EQ(leerArchivo(archivo()), antes);
}

// A crash between writing the temporary file and renaming it over the old one must leave the old file whole
// and no stray temporary file.
TEST_F(PerfilEnDisco, FalloAlRenombrarDejaElArchivoAnterior) {
  Perfil viejo;
  viejo.salida.bitrateVideoKbps = 4500;
  ASSERT_TRUE(viejo.guardar());
  const auto antes = leerArchivo(archivo());
  // The hook takes the place of the rename and reports failure through a nonzero errno value, so
  // the save gets as far as having its temporary file written and then fails.
  renombrarDocumentosCon([](const std::filesystem::path&, const std::filesystem::path&) { return EIO; });
  Perfil nuevo;
  nuevo.salida.bitrateVideoKbps = 9000;
  EXPECT_FALSE(nuevo.guardar());
  // An empty function brings the real rename back. The check before it is an EXPECT, which does
  // not leave the test, so a failure there cannot leave the hook in place for later tests.
  renombrarDocumentosCon({});
  EXPECT_EQ(leerArchivo(archivo()), antes);
  EXPECT_EQ(Perfil::cargar(), viejo);
  int archivos = 0;
  // Counts everything in the folder whatever its name, so a leftover temporary file shows up
  // without the test knowing what it is called.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(archivo().parent_path())) ++archivos;
  EXPECT_EQ(archivos, 1) << "the temporary file must not be left behind";
}

// An existing profile that fails both reads is not lost: the first save keeps it aside, once.
TEST_F(PerfilEnDisco, ArchivoIlegibleSeConservaAparteAntesDeGuardar) {
  // destinos is present but of the wrong type, so neither the strict read nor the repair can use
  // the file.
  const std::string basura = R"({"destinos": "esto no es una lista", "nota": "trabajo del operador"})";
  escribir(archivo(), basura);
  EXPECT_EQ(Perfil::cargar(), Perfil{});
  EXPECT_EQ(leerArchivo(archivo()), basura) << "loading moves nothing";
  const auto avisos = tomarAvisosDocumentos();
  ASSERT_EQ(avisos.size(), 1u);
  // The warning comes from the load, yet it already names the file that the later save will set
  // the old content aside in.
  EXPECT_NE(avisos[0].find("perfil.json.ilegible-"), std::string::npos) << avisos[0];
  EXPECT_TRUE(tomarAvisosDocumentos().empty()) << "each warning is handed out once";

  // The first save moves the unreadable file away and writes a good one. The second finds that
  // good file and has nothing to set aside, which the count below confirms.
  ASSERT_TRUE(Perfil{}.guardar());
  ASSERT_TRUE(Perfil{}.guardar());
  std::vector<std::filesystem::path> aparte;
  for (const auto& e : std::filesystem::directory_iterator(archivo().parent_path()))
    if (e.path().filename().string().starts_with("perfil.json.ilegible-")) aparte.push_back(e.path());
  ASSERT_EQ(aparte.size(), 1u) << "kept aside exactly once";
  EXPECT_EQ(leerArchivo(aparte[0]), basura);
  EXPECT_EQ(Perfil::cargar(), Perfil{});
}

// Deeply nested input must be refused before the repair copies and walks it recursively.
TEST_F(PerfilEnDisco, AnidamientoProfundoSeRechaza) {
  std::string anidado = R"({"nota":)";
  for (int i = 0; i < 200000; ++i) anidado += R"({"a":)";
  // The outer object and the 200000 inner ones need 200001 closing braces. The text is therefore
  // well-formed JSON under an unknown key, and its depth is the only reason to refuse it.
  anidado += "1" + std::string(200001, '}');
  escribir(archivo(), anidado);
  // A recursive walk of this depth could exhaust the stack and end the whole test program, not
  // just fail this check.
  EXPECT_EQ(Perfil::cargar(), Perfil{});
}

TEST(PerfilCarpeta, TravIaDatosConCarpetasIntermediasYRutaRelativa) {
  CarpetaTemporal tmp{"travia-documentos"};
  {
    // None of the three folder levels exists yet, so the save has to create the whole chain. The
    // inner scope ends this environment before the next one sets the same variable.
    pruebas::EntornoPrueba entorno{{"TRAVIA_DATOS", (tmp.ruta() / "falta" / "tambien" / "datos").string()}};
    Perfil p;
    p.salida.bitrateAudioKbps = 128;
    ASSERT_TRUE(p.guardar());
    EXPECT_TRUE(std::filesystem::exists(tmp.ruta() / "falta" / "tambien" / "datos" / "perfil.json"));
    EXPECT_EQ(Perfil::cargar(), p);
  }
  // The working directory belongs to the process. It is put back before tmp goes out of scope, so
  // the folder being removed is not the current one.
  const auto antes = std::filesystem::current_path();
  std::filesystem::current_path(tmp.ruta());
  {
    pruebas::EntornoPrueba entorno{{"TRAVIA_DATOS", "relativa/datos"}};
    // A relative setting is resolved against the working directory of the moment and comes back as
    // an absolute path.
    EXPECT_EQ(Perfil::carpeta(), tmp.ruta() / "relativa" / "datos");
    ASSERT_TRUE(Perfil{}.guardar());
  }
  std::filesystem::current_path(antes);
  EXPECT_TRUE(std::filesystem::exists(tmp.ruta() / "relativa" / "datos" / "perfil.json"));
}

TEST(PerfilCarpeta, SinTravIaDatosUsaLaCarpetaDeDatosXdg) {
  CarpetaTemporal tmp{"travia-documentos"};
  {
    pruebas::EntornoPrueba sinDatos{{"XDG_DATA_HOME", (tmp.ruta() / "xdg").string()}};
    // The application's folder name is appended to the shared XDG data folder, whereas
    // TRAVIA_DATOS is used exactly as given.
    EXPECT_EQ(Perfil::carpeta(), tmp.ruta() / "xdg" / "Quelmara Travia");
    EXPECT_TRUE(std::filesystem::is_directory(Perfil::carpeta()));
  }
}

// The key goes to the key store under the destination's id, never into the document, and takes no part in
// the record's equality.
TEST_F(PerfilEnDisco, LaClaveVaAlAlmacenYNuncaAlDocumento) {
  // The test keeps its own pointer to the store so that it can make it fail and count its entries
  // later.
  auto almacen = std::make_shared<pruebas::AlmacenClavesMemoria>();
  AlmacenClaves::instalar(almacen);
  Perfil p;
  // Both destinations have the same service and server, so only their ids can keep the two keys
  // apart.
  p.destinos.push_back({.servicioID = "custom", .nombre = "Mío", .servidor = "rtmp://127.0.0.1/live"});
  p.destinos.push_back({.servicioID = "custom", .nombre = "Otro", .servidor = "rtmp://127.0.0.1/live"});
  const std::string clave = "sk_live_ÑU_0123456789abcdef";
  ASSERT_TRUE(p.destinos[0].asignarClave(clave).has_value());
  EXPECT_EQ(p.destinos[0].clave(), clave);
  EXPECT_EQ(p.destinos[1].clave(), "") << "destinations never see each other's key";
  DestinoEmision copia = p.destinos[0];
  EXPECT_EQ(copia.clave(), clave) << "the same id reads the same key";
  ASSERT_TRUE(p.guardar());
  // Searches for the plain ASCII start of the key, which would be found even if the letter outside
  // ASCII further on had been written as an escape.
  EXPECT_EQ(leerArchivo(archivo()).find("sk_live"), std::string::npos);
  EXPECT_EQ(Perfil::cargar(), p);

  almacen->fallo = plataforma::ErrorSecretos::bloqueado;
  auto r = p.destinos[0].asignarClave("otra");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), plataforma::ErrorSecretos::bloqueado);
  // The failure is lifted before reading back, so the next check shows what the store kept and not
  // another error.
  almacen->fallo.reset();
  EXPECT_EQ(p.destinos[0].clave(), clave) << "a failed store keeps the old key";
  ASSERT_TRUE(p.destinos[0].asignarClave("").has_value());
  EXPECT_EQ(almacen->cantidad(), 0u) << "the empty key deletes";
  // The store is shared by the process, so it is taken out before the test ends; clave() must
  // still answer with an empty string.
  AlmacenClaves::instalar(nullptr);
  EXPECT_EQ(p.destinos[0].clave(), "");
}

}  // namespace
}  // namespace travia

/*
 * Checks a collection of scenes and sources in three respects: its defaults, its lookups in
 * memory, and its trip to disk and back as escenas.json. The disk tests share a fixture that
 * points TRAVIA_DATOS at a temporary folder, so guardar and cargar work there while the test reads
 * or plants the same file by path. A filled sample collection is saved, altered as JSON and loaded
 * again. Loading leaves warnings in a list outside the fixture, which has to be emptied between
 * tests.
 */
#include "foundation/documents/Coleccion.h"

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "foundation/documents/ArchivoDocumento.h"
#include "testing/EntornoPrueba.h"
#include "testing/RecursosPrueba.h"

namespace travia {
namespace {

using pruebas::CarpetaTemporal;
using pruebas::leerArchivo;

class ColeccionEnDisco : public ::testing::Test {
 protected:
  CarpetaTemporal tmp{"travia-documentos"};
  // Declared after tmp because members are built in order and this one needs the folder's path;
  // they are destroyed in reverse, so this goes before the folder does.
  pruebas::EntornoPrueba entorno{{"TRAVIA_DATOS", tmp.ruta().string()}};
  std::filesystem::path archivo() const { return tmp.ruta() / "escenas.json"; }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next cargar; binary mode keeps the bytes as given.
  void escribir(const std::string& texto) const { std::ofstream(archivo(), std::ios::binary) << texto; }
  // A warning left here would be counted by a later test, such as the one that expects exactly
  // one.
  void TearDown() override { tomarAvisosDocumentos(); }
};

// A show with one of everything, so a round trip exercises every member of every record.
Coleccion muestra() {
  Coleccion c;
  c.nombre = "Programa del martes";
  DefinicionFuente camara{.tipo = "fuente_camara", .nombre = "Cámara"};
  // One setting each of text, boolean, number and colour, since each kind is stored under its own
  // case name.
  camara.ajustes = {{"dispositivo", ValorAjuste::texto("cam0")},
                    {"espejo", ValorAjuste::booleano(true)},
                    {"opacidad", ValorAjuste::numero(0.75)},
                    {"fondo", ValorAjuste::color(0xFF102030)}};
  camara.filtros = {{.tipo = "chroma_key_filter", .nombre = "Croma", .activo = false,
                     .ajustes = {{"similarity", ValorAjuste::numero(400)}}}};
  camara.volumenDB = -6.5;
  camara.silenciado = true;
  camara.balance = -0.25;
  camara.desfaseMs = 120;
  camara.monitoreo = 2;
  c.fuentes = {camara};
  DefinicionEscena escena{.nombre = "Principal"};
  DefinicionElemento el;
  // camara was already copied into c.fuentes, id included, so this reference resolves to the
  // stored source.
  el.fuente = camara.id;
  el.visible = false;
  el.bloqueado = true;
  el.posicion = {100, 50};
  el.escala = {0.5, -0.5};
  el.rotacion = 12.5;
  // Four different numbers, so two swapped sides cannot pass unnoticed; the order is left, right,
  // top, bottom.
  el.recorte = {1, 2, 3, 4};
  el.caja = TipoAjusteCaja::soloTamanoMaximo;
  el.tamanoCaja = {640, 360};
  el.modoMezcla = ModoMezclaElemento::normal;
  el.alineacion = AlineacionElemento::centro;
  escena.elementos = {el};
  c.escenas = {escena};
  c.escenaActual = {{"Horizontal", escena.id}, {"Tercero", escena.id}};
  c.escenaVistaPrevia = {{"Horizontal", escena.id}};
  c.transiciones = {{"Horizontal", "fade_transition"}};
  return c;
}

TEST(Coleccion, VaciaEInicial) {
  const Coleccion vacia;
  EXPECT_EQ(vacia.nombre, "Sin título");
  EXPECT_TRUE(vacia.fuentes.empty() && vacia.escenas.empty() && vacia.escenaActual.empty());

  const auto c = Coleccion::inicial();
  EXPECT_EQ(c.nombre, "Quelmara");
  EXPECT_TRUE(c.fuentes.empty());
  ASSERT_EQ(c.escenas.size(), 2u);
  EXPECT_EQ(c.escenas[0].nombre, "Escena");
  EXPECT_EQ(c.escenas[0].lienzo, Orientacion::horizontal);
  EXPECT_EQ(c.escenas[1].nombre, "Escena vertical");
  EXPECT_EQ(c.escenas[1].lienzo, Orientacion::vertical);
  EXPECT_TRUE(c.escenas[0].elementos.empty() && c.escenas[1].elementos.empty());
  // Comparing whole maps also rejects surplus entries: each canvas starts on its own scene and no
  // other key exists.
  EXPECT_EQ(c.escenaActual, (std::map<std::string, Uuid>{{"Horizontal", c.escenas[0].id}, {"Vertical", c.escenas[1].id}}));
  EXPECT_TRUE(c.escenaVistaPrevia.empty() && c.transiciones.empty());
  EXPECT_NE(Coleccion::inicial().escenas[0].id, c.escenas[0].id) << "each start gets new identities";
}

TEST(Coleccion, Busquedas) {
  Coleccion c;
  // The canvases alternate, so the vertical lookup must both skip H1 and H2 and keep the stored
  // order, V1 before V2.
  DefinicionEscena h1{.nombre = "H1"}, v1{.nombre = "V1", .lienzo = Orientacion::vertical}, h2{.nombre = "H2"},
      v2{.nombre = "V2", .lienzo = Orientacion::vertical};
  c.escenas = {h1, v1, h2, v2};
  const auto verticales = c.escenasDe(Orientacion::vertical);
  ASSERT_EQ(verticales.size(), 2u);
  EXPECT_EQ(verticales[0].nombre, "V1");
  EXPECT_EQ(verticales[1].nombre, "V2");
  EXPECT_EQ(c.escena(h2.id)->nombre, "H2");
  EXPECT_FALSE(c.escena(Uuid::nuevo()).has_value());

  const auto id = Uuid::nuevo();
  // Two sources share one id on purpose: the lookup must settle on the earlier one.
  c.fuentes = {{.id = id, .tipo = "a", .nombre = "primera"}, {.id = id, .tipo = "b", .nombre = "segunda"}};
  EXPECT_EQ(c.fuente(id)->nombre, "primera");
  EXPECT_FALSE(c.fuente(Uuid::nuevo()).has_value());
}

TEST_F(ColeccionEnDisco, SinArchivoDaLaInicialYNoCreaNada) {
  const auto c = Coleccion::cargar();
  EXPECT_EQ(c.nombre, "Quelmara");
  EXPECT_EQ(c.escenas.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(archivo()));
}

TEST_F(ColeccionEnDisco, IdaYVueltaEstableConPuntosComoArreglos) {
  const auto c = muestra();
  ASSERT_TRUE(c.guardar());
  const auto texto = leerArchivo(archivo());
  ASSERT_TRUE(c.guardar());
  EXPECT_EQ(leerArchivo(archivo()), texto) << "saving twice must give identical bytes";
  EXPECT_EQ(Coleccion::cargar(), c);

  // The file's own layout is checked too, because a reader and writer that agreed on a wrong
  // layout would still pass the round trip.
  const auto j = nlohmann::json::parse(texto);
  const auto& el = j["escenas"][0]["elementos"][0];
  EXPECT_EQ(el["posicion"], nlohmann::json::parse("[100, 50]"));
  EXPECT_EQ(el["escala"], nlohmann::json::parse("[0.5, -0.5]"));
  EXPECT_EQ(el["recorte"], nlohmann::json::parse(R"({"izquierda":1,"derecha":2,"arriba":3,"abajo":4})"));
  EXPECT_EQ(el["caja"], "Solo tamaño máximo");
  EXPECT_EQ(j["escenaActual"]["Tercero"], c.escenas[0].id.texto()) << "unknown canvas keys are kept";
  // A setting is an object named after its kind with the value under "_0", so 0.75 becomes
  // {"numero":{"_0":0.75}}.
  EXPECT_EQ(j["fuentes"][0]["ajustes"]["opacidad"], nlohmann::json::parse(R"({"numero":{"_0":0.75}})"));
  // Order is compared by position in the raw text, since a parsed object sorts its keys and would
  // hide the order on disk.
  EXPECT_LT(texto.find("\"escenaActual\""), texto.find("\"escenaVistaPrevia\""));
  EXPECT_LT(texto.find("\"escenas\""), texto.find("\"fuentes\""));
}

// Reading is strict: any missing or mistyped member anywhere gives the initial collection; unknown members
// are ignored and gone after the next save; ids are read in either case.
TEST_F(ColeccionEnDisco, LecturaEstricta) {
  const auto c = muestra();
  const nlohmann::json bueno = c;
  // Each case makes one change to a valid tree and says whether the result must still load, so a
  // failure points at a single rule.
  struct Caso {
    const char* nombre;
    std::function<void(nlohmann::json&)> cambiar;
    bool seLee;
  };
  const Caso casos[] = {
      {"sin cambios", [](nlohmann::json&) {}, true},
      {"elemento sin rotacion", [](nlohmann::json& j) { j["escenas"][0]["elementos"][0].erase("rotacion"); }, false},
      {"recorte sin abajo", [](nlohmann::json& j) { j["escenas"][0]["elementos"][0]["recorte"].erase("abajo"); }, false},
      {"posicion de tres números", [](nlohmann::json& j) { j["escenas"][0]["elementos"][0]["posicion"] = {1, 2, 3}; }, false},
      {"monitoreo fraccionario", [](nlohmann::json& j) { j["fuentes"][0]["monitoreo"] = 1.5; }, false},
      {"lienzo en minúsculas", [](nlohmann::json& j) { j["escenas"][0]["lienzo"] = "horizontal"; }, false},
      {"id que no es uuid", [](nlohmann::json& j) { j["escenas"][0]["id"] = "escena-1"; }, false},
      {"escenaActual con texto", [](nlohmann::json& j) { j["escenaActual"]["Horizontal"] = 3; }, false},
      {"ajuste sin caso", [](nlohmann::json& j) { j["fuentes"][0]["ajustes"]["espejo"] = {{"_0", true}}; }, false},
      {"transiciones con número", [](nlohmann::json& j) { j["transiciones"]["Horizontal"] = 1; }, false},
      {"nombre null", [](nlohmann::json& j) { j["nombre"] = nullptr; }, false},
      {"miembros desconocidos", [](nlohmann::json& j) {
         // Unknown members are planted at two depths, inside an element and at the top.
         j["escenas"][0]["elementos"][0]["brillo"] = 3;
         j["extra"] = {{"a", 1}};
       }, true},
      {"ids en minúsculas", [](nlohmann::json& j) {
         // Only the scenes' own ids are lowered; escenaActual keeps upper-case text, so equality
         // with the sample shows that case does not matter to identity.
         for (auto& e : j["escenas"]) {
           std::string id = e["id"];
           // tolower needs a value in unsigned char range; a negative plain char would be
           // undefined behaviour.
           std::transform(id.begin(), id.end(), id.begin(), [](unsigned char ch) { return std::tolower(ch); });
           e["id"] = id;
         }
       }, true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    // A fresh copy per case, so that changes do not add up.
    auto j = bueno;
    caso.cambiar(j);
    escribir(j.dump());
    const auto leida = Coleccion::cargar();
    if (caso.seLee) {
      EXPECT_EQ(leida, c);
      ASSERT_TRUE(leida.guardar());
      const auto texto = leerArchivo(archivo());
      EXPECT_EQ(texto.find("brillo"), std::string::npos);
      EXPECT_EQ(texto.find(c.escenas[0].id.texto()) != std::string::npos, true) << "ids are written upper-case";
    } else {
      // The sample has another name and a single scene, so these two checks tell the initial
      // collection from a partly read one.
      EXPECT_EQ(leida.nombre, "Quelmara");
      EXPECT_EQ(leida.escenas.size(), 2u);
    }
    tomarAvisosDocumentos();
  }
}

// The operator's unreadable show survives: the first save keeps it aside instead of overwriting it.
TEST_F(ColeccionEnDisco, ArchivoIlegibleSeConservaAparte) {
  nlohmann::json j = muestra();
  // One missing member is enough to make the whole document unreadable, although it is still valid
  // JSON.
  j["escenas"][0]["elementos"][0].erase("rotacion");
  const auto texto = j.dump();
  escribir(texto);
  const auto inicial = Coleccion::cargar();
  EXPECT_EQ(inicial.nombre, "Quelmara");
  // Loading leaves the damaged file byte for byte in place; it is moved aside at the save below.
  EXPECT_EQ(leerArchivo(archivo()), texto);
  ASSERT_EQ(tomarAvisosDocumentos().size(), 1u);
  ASSERT_TRUE(inicial.guardar());
  int aparte = 0;
  for (const auto& e : std::filesystem::directory_iterator(tmp.ruta())) {
    // Skips the newly saved escenas.json, so only the copies set aside are counted.
    if (!e.path().filename().string().starts_with("escenas.json.ilegible-")) continue;
    ++aparte;
    EXPECT_EQ(leerArchivo(e.path()), texto);
  }
  EXPECT_EQ(aparte, 1);
  // Initial collections get new ids each time, so equality proves that the saved file was read and
  // not replaced by another fresh start.
  EXPECT_EQ(Coleccion::cargar(), inicial);
}

}  // namespace
}  // namespace travia

/*
 * Checks the translation service, its quoted log form, placeholder filling and the saved names of
 * the setting. The service tests build their own Idioma under an EntornoPrueba, so the test
 * chooses both the environment and the table files. The fixture writes a small table to a
 * temporary directory before each of its tests and deletes it afterwards. The T and TSiExiste
 * checks go through the shared instance instead, so they have to put its setting back.
 */
#include "foundation/Idioma.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "foundation/Orientacion.h"
#include "testing/EntornoPrueba.h"
#include "testing/RecursosPrueba.h"

namespace travia {
namespace {

namespace fs = std::filesystem;
using pruebas::EntornoPrueba;

class IdiomaTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep tests that run at the same time in separate
    // processes out of each other's files.
    dir_ = fs::temp_directory_path() /
           ("travia-idioma-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    // "Alto" is present only with its prefix; the cases that expect an untranslated "Alto" depend
    // on that.
    tabla_ = escribir("en.json", R"({"Escena":"Scene","ecualizador::Alto":"High","Lienzo vertical":"Vertical canvas",)"
                                 R"("Tasa de bits de video: {0} kbps":"Video bitrate: {0} kbps"})");
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path escribir(const std::string& nombre, const std::string& contenido) {
    const fs::path ruta = dir_ / nombre;
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before a test reads it.
    std::ofstream(ruta, std::ios::binary) << contenido;
    return ruta;
  }

  // A service built from the given environment and table, in the given language.
  std::unique_ptr<Idioma> crear(plataforma::Entorno::Mapa entorno, IdiomaApp idioma) {
    // Lives only until crear returns. That is enough because the constructor stores what it reads
    // from the environment, and traducir works from those stored members.
    EntornoPrueba e(std::move(entorno));
    auto servicio = std::make_unique<Idioma>(std::vector<fs::path>{tabla_});
    // Assigns directly instead of through aplicar, so a forced language could not replace the one
    // the case asks for.
    servicio->actual(idioma);
    return servicio;
  }

  fs::path dir_;
  fs::path tabla_;
};

TEST_F(IdiomaTest, TraduccionConPrefijoDeContexto) {
  struct Caso {
    IdiomaApp idioma;
    const char* texto;
    const char* esperado;
  };
  const Caso casos[] = {
      {IdiomaApp::espanol, "Escena", "Escena"},
      {IdiomaApp::espanol, "ecualizador::Alto", "Alto"},
      {IdiomaApp::ingles, "Escena", "Scene"},
      {IdiomaApp::ingles, "ecualizador::Alto", "High"},
      {IdiomaApp::ingles, "otro::Alto", "Alto"},  // looked up with its own prefix
      {IdiomaApp::ingles, "Alto", "Alto"},
      {IdiomaApp::ingles, "a::b::c", "b::c"},
      {IdiomaApp::ingles, "", ""},
      {IdiomaApp::espanol, "", ""},
  };
  // A fresh service for each case means no language carries over from the previous one.
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << textoDe(c.idioma) << " " << c.texto);
    auto idioma = crear({}, c.idioma);
    EXPECT_EQ(idioma->traducir(c.texto), c.esperado);
  }
}

TEST_F(IdiomaTest, FaltantesUnaVezEnErrorEstandar) {
  struct Caso {
    const char* nombre;
    plataforma::Entorno::Mapa entorno;
    IdiomaApp idioma;
    std::string esperado;
  };
  // The text's own quotes and newline appear as escapes inside the outer quotes; only the last
  // newline is a real one, ending the log line.
  const std::string linea = "[Idioma] falta traducción: \"Falta \\\"esto\\\"\\n\"\n";
  // Logging needs both English and exactly "1": "true" leaves it off, and in Spanish traducir
  // returns before it reaches the log.
  const std::vector<Caso> casos = {
      {"inglés con registro", {{"TRAVIA_FALTANTES", "1"}}, IdiomaApp::ingles, linea},
      {"valor distinto de 1", {{"TRAVIA_FALTANTES", "true"}}, IdiomaApp::ingles, ""},
      {"español", {{"TRAVIA_FALTANTES", "1"}}, IdiomaApp::espanol, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    // A new service starts with an empty set of logged texts, so the single line expected comes
    // from the first of the repeated calls.
    auto idioma = crear(c.entorno, c.idioma);
    testing::internal::CaptureStderr();
    idioma->traducir("Falta \"esto\"\n");
    idioma->traducir("Falta \"esto\"\n");
    idioma->traducir("Falta \"esto\"\n", /*avisar=*/false);
    idioma->traducir("Escena");  // present: never logged
    idioma->traducir("");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.esperado);
  }
  // TSiExiste's path never logs, even a text never seen before.
  auto idioma = crear({{"TRAVIA_FALTANTES", "1"}}, IdiomaApp::ingles);
  testing::internal::CaptureStderr();
  // The text is new to this service, so the silence comes from the false argument and not from an
  // earlier log entry.
  idioma->traducir("Solo de datos", false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(FormaDepuracion, Escapes) {
  EXPECT_EQ(formaDepuracion("a\\b\t\r\x01" "c\xC2\x85ñ"), "\"a\\\\b\\t\\r\\u{1}c\\u{85}ñ\"");
}

TEST_F(IdiomaTest, IdiomaForzadoYAplicar) {
  struct Caso {
    const char* valor;
    std::optional<IdiomaApp> forzado;
  };
  // Case is ignored, also for Ñ, but the value must match a whole word: "en-US", "fr" and the
  // empty text force nothing.
  const Caso casos[] = {{"EN", IdiomaApp::ingles},         {"english", IdiomaApp::ingles},
                        {"Ingles", IdiomaApp::ingles},     {"Español", IdiomaApp::espanol},
                        {"ESPAÑOL", IdiomaApp::espanol},   {"es", IdiomaApp::espanol},
                        {"Spanish", IdiomaApp::espanol},   {"fr", std::nullopt},
                        {"en-US", std::nullopt},           {"", std::nullopt}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.valor);
    EntornoPrueba e({{"TRAVIA_IDIOMA", c.valor}, {"LANG", "es_ES.UTF-8"}});
    Idioma idioma(std::vector<fs::path>{tabla_});
    EXPECT_EQ(idioma.forzado(), c.forzado);
    EXPECT_EQ(idioma.actual(), IdiomaApp::automatico);  // not applied at construction
    idioma.aplicar(IdiomaApp::espanol);
    EXPECT_EQ(idioma.actual(), c.forzado.value_or(IdiomaApp::espanol));
    // An empty optional compares unequal to ingles, which fits the cases without a forced
    // language: there aplicar(espanol) leaves the interface in Spanish.
    EXPECT_EQ(idioma.esIngles(), c.forzado == IdiomaApp::ingles);
  }
  EntornoPrueba e({{"TRAVIA_IDIOMA", "es"}});
  Idioma idioma(std::vector<fs::path>{tabla_});
  // The forced Spanish replaces the argument, so asking for English leaves the setting on espanol.
  idioma.aplicar(IdiomaApp::ingles);
  EXPECT_EQ(idioma.actual(), IdiomaApp::espanol);
  // The settings window assigns directly and so overrides the forced language.
  idioma.actual(IdiomaApp::ingles);
  EXPECT_TRUE(idioma.esIngles());
}

TEST_F(IdiomaTest, AutomaticoSigueAlSistema) {
  struct Caso {
    plataforma::Entorno::Mapa entorno;
    bool ingles;
  };
  // LANGUAGE outranks LANG and its first entry decides: "en_US:es" gives English although LANG is
  // Spanish. "ES_ar" shows that case does not matter.
  const Caso casos[] = {
      {{{"LANG", "es_MX.UTF-8"}}, false},
      {{{"LANG", "ES_ar"}}, false},
      {{{"LANGUAGE", "en_US:es"}, {"LANG", "es_ES.UTF-8"}}, true},
      {{{"LANG", "en_GB.UTF-8"}}, true},
      {{{"LANG", "C.UTF-8"}}, false},  // no preferred language: Spanish
      {{}, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::PrintToString(c.entorno));
    EntornoPrueba e(c.entorno);
    Idioma idioma(std::vector<fs::path>{tabla_});
    EXPECT_EQ(idioma.esIngles(), c.ingles);  // decided at construction
    EXPECT_EQ(idioma.traducir("Escena"), c.ingles ? "Scene" : "Escena");
  }
}

TEST_F(IdiomaTest, ObservadoresYAplicarSinCambio) {
  EntornoPrueba e({{"LANG", "es_ES"}});
  Idioma idioma(std::vector<fs::path>{tabla_});
  std::vector<std::pair<IdiomaApp, bool>> oidos;
  // Calling esIngles inside the observer also proves that the mutex is free during notification;
  // otherwise this test would hang.
  auto conexion = idioma.cambioActual().conectar([&](IdiomaApp nuevo) { oidos.emplace_back(nuevo, idioma.esIngles()); });
  idioma.actual(IdiomaApp::ingles);
  idioma.aplicar(IdiomaApp::ingles);  // same setting: recomputed, not notified
  // Three calls leave two entries in oidos: the assignment to ingles and this change to espanol.
  idioma.aplicar(IdiomaApp::espanol);
  // Observers already see the new language when they are called.
  EXPECT_EQ(oidos, (std::vector<std::pair<IdiomaApp, bool>>{{IdiomaApp::ingles, true}, {IdiomaApp::espanol, false}}));
}

TEST_F(IdiomaTest, CandidatosDeTabla) {
  // The three unusable files fail at different checks: a non-string value, a root that is not an
  // object, and text cut short.
  const fs::path conNumero = escribir("numero.json", R"({"Escena":"Scene","Otro":3})");
  const fs::path lista = escribir("lista.json", R"(["Escena"])");
  const fs::path roto = escribir("roto.json", R"({"Escena":)");
  const fs::path buena = escribir("buena.json", R"({"Escena":"Stage"})");
  struct Caso {
    std::vector<fs::path> candidatos;
    const char* esperado;
  };
  // "Stage" instead of "Scene" tells which file was loaded. numero.json does hold a good "Escena"
  // entry, so getting "Escena" back in the third case shows that it was dropped with the rest.
  const Caso casos[] = {
      {{dir_ / "no-existe.json", conNumero, lista, roto, buena}, "Stage"},
      {{buena, tabla_}, "Stage"},
      {{conNumero, lista, roto}, "Escena"},  // empty table: Spanish shown
      {{}, "Escena"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::PrintToString(c.candidatos));
    EntornoPrueba e({});
    Idioma idioma(c.candidatos);
    idioma.actual(IdiomaApp::ingles);
    EXPECT_EQ(idioma.traducir("Escena"), c.esperado);
  }
}

TEST(Traduccion, MarcadoresYNombreDeLienzo) {
  auto& compartido = Idioma::compartido();
  const IdiomaApp antes = compartido.actual();
  // Spanish makes the expected texts independent of whichever table the shared instance found.
  compartido.actual(IdiomaApp::espanol);
  EXPECT_EQ(T("Tasa de bits de video: {0} kbps", 6000), "Tasa de bits de video: 6000 kbps");
  // Index 0 first gives "{1} y {1}", then index 1 fills both markers, including the one that came
  // from an argument.
  EXPECT_EQ(T("{0} y {1}", std::string("{1}"), "b"), "b y b");
  // The second argument has index 1 and no marker, so it is ignored, while "{2}" has no argument
  // and stays.
  EXPECT_EQ(T("{0}{0} {2}", "x", 2), "xx {2}");
  EXPECT_EQ(T("{0}", 2.5), "2.5");
  EXPECT_EQ(T("{0}", "{0}"), "{0}");  // replacement is not re-scanned for its own marker
  EXPECT_EQ(TSiExiste("ctx::Valor"), "Valor");
  EXPECT_EQ(nombreLienzo(Orientacion::vertical), "Lienzo vertical");
  EXPECT_EQ(nombreLienzo(Orientacion::horizontal), "Lienzo horizontal");
  // The shared instance outlives this test, so later ones would inherit Spanish. EXPECT failures
  // do not return early, so this line still runs after one.
  compartido.actual(antes);
}

TEST(Traduccion, TablaDelProyectoEsValidaYCubreLosLienzos) {
  // The shipped table must load (a single non-string value would drop it whole).
  EntornoPrueba e({});
  // Reads the table from the source tree; if it were rejected, the Spanish names would come back
  // and both checks would fail.
  Idioma idioma(std::vector<fs::path>{pruebas::carpetaFuentes() / "resources" / "idiomas" / "en.json"});
  idioma.actual(IdiomaApp::ingles);
  EXPECT_EQ(idioma.traducir("Lienzo vertical"), "Vertical canvas");
  EXPECT_EQ(idioma.traducir("Lienzo horizontal"), "Horizontal canvas");
}

TEST(IdiomaApp, TextosGuardados) {
  EXPECT_EQ(nlohmann::json(IdiomaApp::automatico), "automatico");
  EXPECT_EQ(nlohmann::json("ingles").get<IdiomaApp>(), IdiomaApp::ingles);
  EXPECT_EQ(desdeTexto<IdiomaApp>("espanol"), IdiomaApp::espanol);
  // The saved word is "espanol"; the spelling with a capital and ñ has to be rejected.
  EXPECT_FALSE(desdeTexto<IdiomaApp>("Español"));
}

}  // namespace
}  // namespace travia

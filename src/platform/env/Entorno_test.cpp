/*
 * Checks the snapshot, the order of language sources and the resource paths. The variables come
 * from an EntornoPrueba built in each test or table row, so the expected values do not hang on the
 * machine's own settings.
 */
#include "platform/env/Entorno.h"

#include <gtest/gtest.h>

#include "testing/EntornoPrueba.h"

namespace travia::plataforma {
namespace {

TEST(Entorno, InstantaneaReemplazable) {
  pruebas::EntornoPrueba entorno({{"A", "1"}, {"VACIA", ""}});
  EXPECT_EQ(Entorno::leer("A"), "1");
  // A variable set to nothing is found with an empty value, unlike an absent one.
  EXPECT_EQ(Entorno::leer("VACIA"), "");
  EXPECT_EQ(Entorno::leer("B"), std::nullopt);
  // Later changes of the real environment do not leak into the snapshot.
  ::setenv("B", "2", 1);
  EXPECT_EQ(Entorno::leer("B"), std::nullopt);
  ::unsetenv("B");
}

TEST(Entorno, IdiomasPreferidos) {
  struct Caso {
    const char* nombre;
    Entorno::Mapa variables;
    std::vector<std::string> esperado;
  };
  const std::vector<Caso> casos = {
      {"nada", {}, {}},
      {"LANG con región y codificación", {{"LANG", "es_MX.UTF-8"}}, {"es-MX"}},
      {"LANGUAGE primero, sin repetir", {{"LANGUAGE", "en_GB:fr::en_GB"}, {"LANG", "es_ES.UTF-8"}}, {"en-GB", "fr", "es-ES"}},
      {"LC_ALL antes que LC_MESSAGES y LANG",
       {{"LC_ALL", "de_DE@euro"}, {"LC_MESSAGES", "fr_FR"}, {"LANG", "es_ES"}},
       {"de-DE"}},
      {"LC_MESSAGES antes que LANG", {{"LC_MESSAGES", "fr_FR"}, {"LANG", "es_ES"}}, {"fr-FR"}},
      {"C y POSIX no son idiomas", {{"LANGUAGE", "C:POSIX"}, {"LANG", "C.UTF-8"}}, {}},
      {"una variable vacía no tapa la siguiente", {{"LC_ALL", ""}, {"LANG", "pt_BR.UTF-8"}}, {"pt-BR"}},
      {"C en LC_ALL tapa LANG", {{"LC_ALL", "C"}, {"LANG", "es_ES"}}, {}},
  };
  for (const auto& c : casos) {
    // Names the row in a failure message, since the rows share one expectation.
    SCOPED_TRACE(c.nombre);
    pruebas::EntornoPrueba entorno(c.variables);
    EXPECT_EQ(idiomasPreferidos(), c.esperado);
  }
}

TEST(Entorno, CandidatosDeRecurso) {
  const auto candidatos = candidatosRecurso("idiomas/en.json");
  // Fatal on failure, because the lines below index both entries.
  ASSERT_EQ(candidatos.size(), 2u);
  EXPECT_EQ(candidatos[0].filename(), "en.json");
  // Two steps up drop "en.json" and "idiomas", leaving the share folder whatever directory the
  // test program runs from.
  EXPECT_EQ(candidatos[0].parent_path().parent_path().filename(), "quelmara-travia");
  EXPECT_EQ(candidatos[1], std::filesystem::current_path() / "Resources" / "idiomas" / "en.json");
}

}  // namespace
}  // namespace travia::plataforma

/*
 * Compares both font functions with fontconfig's own command-line tools, run as child processes on
 * the same machine. Expected values thus come from whatever fonts are installed, and no fixed list
 * is needed.
 */
#include "platform/fonts/FamiliasTipograficas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "platform/unicode/Unicode.h"
#include "testing/ProcesoHijo.h"

namespace travia::plataforma {
namespace {

// The same families fontconfig's own lister prints, each once, in order.
TEST(FamiliasTipograficas, LasMismasQueFcListOrdenadasYSinOcultas) {
  pruebas::OpcionesProceso opciones;
  // ":" is the empty pattern, matching every font, and "family" limits each line to the family
  // names.
  opciones.argumentos = {"fc-list", ":", "family"};
  const auto listado = pruebas::ejecutarProceso(opciones, std::chrono::seconds(30));
  ASSERT_TRUE(listado) << listado.error();
  std::set<std::string> esperadas;
  std::istringstream lineas(listado->salida);
  for (std::string linea; std::getline(lineas, linea);) {
    // Translated names follow the first, separated by commas; a line without a comma is kept
    // whole.
    const std::string primera = linea.substr(0, linea.find(','));
    if (!primera.empty() && primera.front() != '.') esperadas.insert(primera);
  }

  const auto familias = familiasTipograficas();
  EXPECT_EQ(std::set<std::string>(familias.begin(), familias.end()), esperadas);
  // The set comparison above hides repeats; the count reveals them.
  EXPECT_EQ(familias.size(), esperadas.size()) << "each family once";
  for (std::size_t i = 1; i < familias.size(); ++i) {
    // Less-or-equal, because names differing only in case have equal lower-case forms.
    EXPECT_LE(minusculas(familias[i - 1]), minusculas(familias[i])) << "alphabetical whatever the letter case";
  }
}

// What fontconfig's own matcher answers, and always an installed family.
TEST(FamiliasTipograficas, LaFamiliaDibujadaEsLaQueEligeFontconfig) {
  const auto familias = familiasTipograficas();
  ASSERT_FALSE(familias.empty());
  // Covers a generic name, a specific one that need not be installed, and one that is. c_str()
  // gives all three the same type, which the braced list requires.
  for (const std::string pedida : {"sans-serif", "Helvetica Neue", familias.back().c_str()}) {
    pruebas::OpcionesProceso opciones;
    // family[0] prints just the first name, the same one familiaDibujada reads.
    opciones.argumentos = {"fc-match", "--format=%{family[0]}", pedida};
    const auto r = pruebas::ejecutarProceso(opciones, std::chrono::seconds(30));
    ASSERT_TRUE(r) << r.error();
    const auto dibujada = familiaDibujada(pedida);
    EXPECT_EQ(dibujada, r->salida) << pedida;
    EXPECT_NE(std::find(familias.begin(), familias.end(), dibujada), familias.end()) << pedida;
  }
  EXPECT_EQ(familiaDibujada(familias.back()), familias.back()) << "an installed family is drawn as itself";
}

}  // namespace
}  // namespace travia::plataforma

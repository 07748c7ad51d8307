#include "testing/ContratosPrograma.h"

#include <sstream>
#include <string>
#include <string_view>

#include "testing/RecursosPrueba.h"

namespace travia::pruebas {
namespace {

// What the sequence checker prints after the place of every breach (the checks' own test holds it to these
// words, and runs a child through this function).
constexpr std::string_view kContratoIncumplido = ": contrato de hilo incumplido: ";

}  // namespace

::testing::AssertionResult sinContratosIncumplidos(const std::filesystem::path& errores) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(errores, ec)) {
    return ::testing::AssertionFailure() << "no standard error was kept at " << errores;
  }
  std::istringstream lineas(leerArchivo(errores));
  std::string incumplidos;
  for (std::string l; std::getline(lineas, l);) {
    if (l.find(kContratoIncumplido) != std::string::npos) incumplidos += l + "\n";
  }
  if (incumplidos.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the program broke a thread contract:\n" << incumplidos;
}

}  // namespace travia::pruebas

/*
 * Checks the operator's texts from two sides: the exact message for sample errors, and the
 * presence of the source texts as keys in the English table. The second test works from its own
 * list of literals, so a text added to the descriptions has to be added there too.
 */
#include "output/encoding/ErrorCodificacion.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testing/RecursosPrueba.h"

namespace travia {
namespace {

// No language is chosen here, so the expected strings rely on T giving back the Spanish source
// text with its placeholders filled.
TEST(ErrorCodificacion, DescripcionDeCadaCaso) {
  struct Caso {
    ErrorCodificacion error;
    std::string texto;
  };
  // The video rows also exercise the mapping from status to reason: -12 reads as lack of memory,
  // while -12902 matches no named reason and so appears as a number.
  const Caso casos[] = {
      {ErrorCodificacion::sesionVideo(-22), "No se pudo crear el codificador H.264 x264: no admite este tamaño, "
                                            "perfil o tasa de bits"},
      {ErrorCodificacion::sesionVideo(-12, "VAAPI"), "No se pudo crear el codificador H.264 VAAPI: no hay memoria "
                                                      "suficiente"},
      {ErrorCodificacion::sesionVideo(-19, "VAAPI"), "No se pudo crear el codificador H.264 VAAPI: la tarjeta "
                                                      "gráfica no responde"},
      {ErrorCodificacion::sesionVideo(-12902), "No se pudo crear el codificador H.264 x264: error -12902 de la "
                                               "biblioteca"},
      {ErrorCodificacion::propiedad("Quality", 7), "El codificador no aceptó Quality (7)"},
      {ErrorCodificacion::audio("formato PCM"), "Codificador AAC: formato PCM"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(c.error.descripcion(), c.texto);
    std::ostringstream impreso;
    impreso << c.error;
    EXPECT_EQ(impreso.str(), c.texto);
  }
}

// Catches a text shown to the operator without an English entry.
TEST(ErrorCodificacion, TextosEnLaTablaInglesa) {
  std::ifstream archivo(pruebas::carpetaFuentes() / "resources" / "idiomas" / "en.json");
  // parse throws on a missing or malformed file, which fails the test instead of letting it pass
  // unchecked.
  const auto tabla = nlohmann::json::parse(archivo);
  // The last three entries are the audio messages, which descripcion passes to T as keys of their
  // own.
  for (const char* texto : {"No se pudo crear el codificador H.264 {0}: {1}",
                            "no admite este tamaño, perfil o tasa de bits", "no hay memoria suficiente",
                            "no está instalado en este sistema", "la tarjeta gráfica no responde",
                            "error {0} de la biblioteca",
                            "El codificador no aceptó {0} ({1})", "Codificador AAC: {0}", "formato PCM",
                            "formato AAC", "no se pudo crear el convertidor"}) {
    EXPECT_TRUE(tabla.contains(texto)) << texto;
  }
}

}  // namespace
}  // namespace travia

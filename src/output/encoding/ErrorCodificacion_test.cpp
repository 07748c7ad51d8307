#include "output/encoding/ErrorCodificacion.h"

#include <gtest/gtest.h>

namespace travia {
namespace {

TEST(ErrorCodificacion, DescripcionDeCadaCaso) {
  struct Caso {
    ErrorCodificacion error;
    std::string texto;
  };
  const Caso casos[] = {
      {ErrorCodificacion::sesionVideo(-12902), "No se pudo crear el codificador H.264 por hardware (-12902)"},
      {ErrorCodificacion::propiedad("Quality", 7), "El codificador no aceptó Quality (7)"},
      {ErrorCodificacion::audio("formato PCM"), "Codificador AAC: formato PCM"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    EXPECT_EQ(c.error.descripcion(), c.texto);
  }
}

}  // namespace
}  // namespace travia

/*
 * Checks the JSON form of the recorder settings and what each format maps to. The first test takes
 * a full document through a round trip, then reads one without split limits and damages copies of
 * it one key at a time; the second walks a table with one row per format.
 */
#include "output/recording/AjustesGrabador.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/LecturaJSON.h"

namespace travia {
namespace {

TEST(AjustesGrabador, DocumentoDeIdaYVuelta) {
  AjustesGrabador a;
  EXPECT_EQ(a.formato, FormatoGrabacion::mp4Fragmentado);
  EXPECT_EQ(a.formatoNombre, "yyyy-MM-dd HH-mm-ss");
  EXPECT_EQ(a.intervaloFragmento, 1.0);
  // Values other than the defaults, with both limits set, so a key that is skipped in either
  // direction makes the comparison below fail.
  a.carpeta = "/srv/grabaciones";
  a.formato = FormatoGrabacion::movFragmentado;
  a.dividirSegundos = 600;
  a.dividirMB = 2000;
  nlohmann::json j = a;
  EXPECT_EQ(j["formato"], "MOV fragmentado");
  EXPECT_EQ(decodificarJSON<AjustesGrabador>(j), a);

  auto sinLimites = nlohmann::json::parse(
      R"({"carpeta":"/v","formato":"MP4","formatoNombre":"yyyy","intervaloFragmento":2})");
  auto leido = decodificarJSON<AjustesGrabador>(sinLimites);
  ASSERT_TRUE(leido) << leido.error();
  EXPECT_FALSE(leido->dividirSegundos);
  EXPECT_FALSE(leido->dividirMB);
  // An unset limit must leave no key at all when written back, not a null.
  EXPECT_FALSE(nlohmann::json(*leido).contains("dividirMB"));

  // Each pass starts from a fresh copy of a document that decodes, so the erased key alone
  // explains the failure.
  for (const char* falta : {"carpeta", "formato", "formatoNombre", "intervaloFragmento"}) {
    auto j2 = sinLimites;
    j2.erase(falta);
    EXPECT_FALSE(decodificarJSON<AjustesGrabador>(j2)) << falta;
  }
  auto mayusculas = sinLimites;
  mayusculas["formato"] = "mp4";
  EXPECT_FALSE(decodificarJSON<AjustesGrabador>(mayusculas)) << "los valores guardados se comparan exactos";
}

TEST(AjustesGrabador, TablaDeFormatos) {
  struct Fila {
    FormatoGrabacion f;
    plataforma::TipoContenedor tipo;
    const char* extension;
    bool fragmentado;
  };
  // Expected values are written out by hand; a new format is not covered until it gets a row here.
  const Fila filas[] = {{FormatoGrabacion::mp4, plataforma::TipoContenedor::mp4, "mp4", false},
                        {FormatoGrabacion::mov, plataforma::TipoContenedor::mov, "mov", false},
                        {FormatoGrabacion::mp4Fragmentado, plataforma::TipoContenedor::mp4, "mp4", true},
                        {FormatoGrabacion::movFragmentado, plataforma::TipoContenedor::mov, "mov", true}};
  for (const auto& f : filas) {
    SCOPED_TRACE(std::string(textoDe(f.f)));
    EXPECT_EQ(tipoArchivo(f.f), f.tipo);
    EXPECT_EQ(extension_(f.f), f.extension);
    EXPECT_EQ(fragmentado(f.f), f.fragmentado);
  }
}

}  // namespace
}  // namespace travia

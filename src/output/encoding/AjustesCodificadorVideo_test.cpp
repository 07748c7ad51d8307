#include "output/encoding/AjustesCodificadorVideo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "foundation/LecturaJSON.h"

namespace travia {
namespace {

TEST(AjustesCodificadorVideo, ValoresPorDefectoYDesdeFormato) {
  const AjustesCodificadorVideo a;
  EXPECT_EQ(a.ancho, 1920);
  EXPECT_EQ(a.alto, 1080);
  EXPECT_EQ(a.fps, 30);
  EXPECT_EQ(a.controlTasa, ControlTasaVideo::cbr);
  EXPECT_EQ(a.bitrateKbps, 6000);
  EXPECT_FALSE(a.bitrateMaximoKbps);
  EXPECT_EQ(a.calidad, 65);
  EXPECT_EQ(a.intervaloClaveSegundos, 2.0);
  EXPECT_EQ(a.perfil, PerfilH264::high);
  EXPECT_FALSE(a.fotogramasB);
  EXPECT_TRUE(a.tiempoReal);
  EXPECT_TRUE(a.prioridadVelocidad);

  auto v = AjustesCodificadorVideo::desdeFormato(FormatoVideo::vertical, 4500, PerfilH264::main);
  EXPECT_EQ(v.ancho, 1080);
  EXPECT_EQ(v.alto, 1920);
  EXPECT_EQ(v.bitrateKbps, 4500);
  EXPECT_EQ(v.perfil, PerfilH264::main);
  v.ancho = 1920;
  v.alto = 1080;
  v.bitrateKbps = 6000;
  v.perfil = PerfilH264::high;
  EXPECT_EQ(v, a) << "every other field keeps the plain defaults";
}

TEST(AjustesCodificadorVideo, JSONConClavesDeCampoYPicoOpcional) {
  AjustesCodificadorVideo a;
  a.controlTasa = ControlTasaVideo::vbr;
  a.perfil = PerfilH264::baseline;
  nlohmann::json j = a;
  EXPECT_FALSE(j.contains("bitrateMaximoKbps")) << "an absent peak is not written";
  EXPECT_EQ(j.at("controlTasa"), "VBR");
  EXPECT_EQ(j.at("perfil"), "baseline");
  EXPECT_EQ(j.get<AjustesCodificadorVideo>(), a);

  a.bitrateMaximoKbps = 8000;
  j = a;
  EXPECT_EQ(j.at("bitrateMaximoKbps"), 8000);
  EXPECT_EQ(j.get<AjustesCodificadorVideo>(), a);

  for (const char* clave : {"ancho", "controlTasa", "calidad", "prioridadVelocidad"}) {
    SCOPED_TRACE(clave);
    auto incompleto = j;
    incompleto.erase(clave);
    EXPECT_FALSE(decodificarJSON<AjustesCodificadorVideo>(incompleto)) << "every other key is required";
  }
  auto raro = j;
  raro["controlTasa"] = "cbr";
  EXPECT_FALSE(decodificarJSON<AjustesCodificadorVideo>(raro)) << "raw values match exactly";
}

}  // namespace
}  // namespace travia

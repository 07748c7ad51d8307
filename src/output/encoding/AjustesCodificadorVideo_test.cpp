/*
 * Checks the encoder settings as a plain value, through JSON and against the real H.264 encoder.
 * The round trips go through to_json and from_json, while the rejections use decodificarJSON,
 * which returns a failure that can be tested.
 */
#include "output/encoding/AjustesCodificadorVideo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

#include "foundation/LecturaJSON.h"
#include "output/encoding/CodificadorVideoH264.h"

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
  // Undoes the four values that differ from the defaults, so the comparison covers all the other
  // fields. The rate needs no reset because the vertical format already runs at 30.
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

  // A sample of the required keys, covering whole numbers, an enumeration and a boolean. Each is
  // erased from a fresh copy, so exactly one key is missing at a time.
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

// Catches a saved rate beyond an int wrapped on reading: 1e18 kbps became a negative rate the encoder floors at
// its least, 100 kbps. A whole number beyond an int is held at its end, and the encoder opens with it in every
// rate mode.
TEST(AjustesCodificadorVideo, UnNumeroMayorQueUnIntSeQuedaEnSuExtremo) {
  constexpr int kMayor = std::numeric_limits<int>::max(), kMenor = std::numeric_limits<int>::min();
  struct Caso {
    double valor;
    int leido;
  };
  // 2147483648 is the first whole number past the largest int, so it checks the limit itself, and
  // negative zero has to read as a plain 0.
  for (const Caso& c : {Caso{1e18, kMayor}, Caso{-1e18, kMenor}, Caso{2147483648.0, kMayor}, Caso{-0.0, 0}}) {
    for (const char* clave : {"bitrateKbps", "bitrateMaximoKbps", "calidad"}) {
      for (const ControlTasaVideo control : {ControlTasaVideo::cbr, ControlTasaVideo::vbr, ControlTasaVideo::crf}) {
        SCOPED_TRACE(::testing::Message() << clave << " = " << c.valor << " " << textoDe(control));
        // Four values, three keys and three modes open 36 encoders, and a 64 × 36 picture keeps
        // each one small.
        AjustesCodificadorVideo pequeno;
        pequeno.ancho = 64;
        pequeno.alto = 36;
        pequeno.controlTasa = control;
        nlohmann::json j = pequeno;
        j[clave] = c.valor;
        const auto leido = decodificarJSON<AjustesCodificadorVideo>(j);
        ASSERT_TRUE(leido) << leido.error();
        // Writing the settings back to JSON lets the field be looked up by the same key, with no
        // branch for each member. Even calidad comes back at the int's end: reading does not
        // narrow it to 0…100.
        const nlohmann::json vuelta = *leido;
        EXPECT_EQ(vuelta.at(clave), c.leido);
        auto codificador = CodificadorVideoH264::crear(*leido);
        ASSERT_TRUE(codificador) << codificador.error().descripcion();
        (*codificador)->terminar();
      }
    }
  }
}

}  // namespace
}  // namespace travia

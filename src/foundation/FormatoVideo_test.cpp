/*
 * Checks the default and named formats, strict reading from JSON and the exact text written back.
 */
#include "foundation/FormatoVideo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "foundation/LecturaJSON.h"

namespace travia {
namespace {

TEST(FormatoVideo, ConstantesYPorDefecto) {
  EXPECT_EQ(FormatoVideo{}, FormatoVideo::horizontal);
  EXPECT_EQ(FormatoVideo::horizontal, (FormatoVideo{1920, 1080, 30}));
  EXPECT_EQ(FormatoVideo::vertical, (FormatoVideo{1080, 1920, 30}));
  EXPECT_NE(FormatoVideo::horizontal, FormatoVideo::vertical);
}

TEST(FormatoVideo, LecturaEstricta) {
  struct Caso {
    const char* entrada;
    std::optional<FormatoVideo> esperado;
  };
  // A whole number written as 60.0 is accepted, but 29.97 is not. Both 1e30 and
  // 18446744073709551615 are whole yet exceed the signed 64-bit range, so they are refused rather
  // than wrapped or cut.
  const Caso casos[] = {
      {R"({"ancho":1280,"alto":720,"fps":60})", FormatoVideo{1280, 720, 60}},
      {R"({"ancho":1280,"alto":720,"fps":60,"extra":"x"})", FormatoVideo{1280, 720, 60}},
      {R"({"ancho":1280,"alto":720,"fps":60.0})", FormatoVideo{1280, 720, 60}},
      {R"({"ancho":1280,"alto":720,"fps":29.97})", std::nullopt},
      {R"({"ancho":1280,"alto":720})", std::nullopt},
      {R"({"ancho":1280,"alto":"720","fps":30})", std::nullopt},
      {R"({"ancho":1280,"alto":720,"fps":true})", std::nullopt},
      {R"({"ancho":1e30,"alto":720,"fps":30})", std::nullopt},
      {R"({"ancho":18446744073709551615,"alto":720,"fps":30})", std::nullopt},
      {R"([1280,720,60])", std::nullopt},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.entrada);
    // The input is parsed first, so an empty result means that valid JSON did not hold a format.
    auto leido = decodificarJSON<FormatoVideo>(nlohmann::json::parse(c.entrada));
    ASSERT_EQ(leido.has_value(), c.esperado.has_value());
    if (leido) {
      EXPECT_EQ(*leido, *c.esperado);
    }
  }
}

TEST(FormatoVideo, EscrituraOrdenada) {
  // nlohmann::json sorts object keys by default, so "alto" comes before "ancho" whatever order
  // they were added in.
  EXPECT_EQ(nlohmann::json(FormatoVideo::vertical).dump(), R"({"alto":1920,"ancho":1080,"fps":30})");
}

}  // namespace
}  // namespace travia

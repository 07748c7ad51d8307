/*
 * Writes a small picture with guardarPNG, reads it back through libpng's simplified API and
 * compares size and pixels, then checks three calls that must return an error.
 */
#include "platform/image/EscritorPNG.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace travia::plataforma {
namespace {

TEST(EscritorPNG, GuardaAlfaDirectoYRechazaLoQueNoPuedeEscribir) {
  // The process id keeps runs in parallel from sharing a file.
  const auto ruta = std::filesystem::temp_directory_path() / ("travia_png_" + std::to_string(getpid()) + ".png");
  // Half-transparent red over nothing: premultiplied (0.5, 0, 0, 0.5).
  const Imagen roja = Imagen::color({1, 0, 0, 128 / 255.0f});
  ASSERT_TRUE(guardarPNG(roja, ruta.string(), Rect(0, 0, 3, 2)));

  png_image leida{};
  leida.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&leida, ruta.c_str()));
  leida.format = PNG_FORMAT_RGBA;
  EXPECT_EQ(leida.width, 3u);
  EXPECT_EQ(leida.height, 2u);
  std::vector<png_byte> px(PNG_IMAGE_SIZE(leida));
  ASSERT_TRUE(png_image_finish_read(&leida, nullptr, px.data(), 0, nullptr));
  for (std::size_t i = 0; i < px.size(); i += 4) {
    // Red comes back as 255, not 128, because alpha was divided out; alpha itself is stored
    // unchanged.
    EXPECT_EQ(px[i], 255);
    EXPECT_EQ(px[i + 1], 0);
    EXPECT_EQ(px[i + 2], 0);
    EXPECT_EQ(px[i + 3], 128);
  }
  std::filesystem::remove(ruta);

  EXPECT_FALSE(guardarPNG(roja, ruta.string()));  // unbounded without a rectangle
  EXPECT_FALSE(guardarPNG(Imagen(), ruta.string()));
  // The picture is valid here, so the error comes from opening the file.
  EXPECT_FALSE(guardarPNG(roja, "/nonexistent-dir/x.png", Rect(0, 0, 1, 1)));
}

}  // namespace
}  // namespace travia::plataforma

/*
 * Checks that text survives a round trip in upper case, that malformed forms are refused, and that
 * generated identities carry the version and variant digits without repeating.
 */
#include "foundation/Uuid.h"

#include <set>

#include <gtest/gtest.h>

namespace travia {
namespace {

TEST(Uuid, TextoCanonicoYLecturaEstricta) {
  const auto u = Uuid::desdeTexto("6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f");
  ASSERT_TRUE(u.has_value());
  EXPECT_EQ(u->texto(), "6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F") << "written upper-case whatever was read";
  EXPECT_EQ(Uuid::desdeTexto(u->texto()), u);

  // The first five fail on length alone; the last three have 36 characters and must be caught by
  // the digit and hyphen checks.
  for (const char* malo : {"", "6F1C2D3E4A5B4C6D8E9F0A1B2C3D4E5F", "{6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F}",
                           " 6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5F", "6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5", "6F1C2D3E-4A5B-4C6D-8E9F-0A1B2C3D4E5G",
                           "6F1C2D3E-4A5B4-C6D-8E9F-0A1B2C3D4E5F", "6F1C2D3E_4A5B_4C6D_8E9F_0A1B2C3D4E5F"}) {
    SCOPED_TRACE(malo);
    EXPECT_FALSE(Uuid::desdeTexto(malo).has_value());
  }
}

TEST(Uuid, NuevosSonVersionCuatroYDistintos) {
  std::set<Uuid> vistos;
  for (int i = 0; i < 1000; ++i) {
    const auto u = Uuid::nuevo();
    // Character 14 is the high digit of byte 6, and character 19 that of byte 8.
    EXPECT_EQ(u.texto()[14], '4');
    EXPECT_NE(std::string("89AB").find(u.texto()[19]), std::string::npos);
    EXPECT_TRUE(vistos.insert(u).second);
  }
}

}  // namespace
}  // namespace travia

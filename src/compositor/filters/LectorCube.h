#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

namespace travia {

// Why a colour table could not be read; the numbers are the table errors'
// codes.
enum class ErrorLUT : int {
  archivo = 0,          // the file itself could not be read (missing, too large, not UTF-8)
  unaDimension = 1,     // a .cube that declares a one-dimensional table
  cubeInvalido = 2,     // a .cube that ends without a valid three-dimensional table
  imagenIlegible = 3,   // a table image that cannot be opened or decoded
  tamanoImagen = 4,     // a table image whose size is not a tile grid of a cube
};

// A three-dimensional colour table: lado³ RGBA float entries, red index
// fastest, then green, then blue; alpha always 1.
struct TablaLUT {
  int lado = 0;
  std::vector<float> datos;
};

// Largest edge a table may have; the engine's colour cube takes no more.
inline constexpr int kLadoMaximoLUT = 256;

// Parses the text of a .cube table. Entries are counted as they are read and
// the parse stops as soon as they exceed what the largest table holds, so
// the size a file announces never decides what is allocated.
// Thread: any thread (no shared state).
std::expected<TablaLUT, ErrorLUT> leerTextoCube(std::string_view texto);

}  // namespace travia

#pragma once

// Image files built byte by byte, for the cases an encoder will not write.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace travia::pruebas {

struct CuadroGIF {
  int centesimas = 10;  // the frame's stated delay
  bool azul = false;    // red otherwise
};

// A looping 1 x 1 GIF whose frames are red or blue.
std::string gifAnimado(const std::vector<CuadroGIF>& cuadros);

// A well-formed 8-bit RGBA PNG header of the given size (chunks with correct
// CRCs) followed by almost no pixel data.
std::string cabeceraPNG(std::uint32_t ancho, std::uint32_t alto);

// The JPEG with an EXIF block stating the orientation (1…8).
std::string conOrientacionExif(const std::string& jpeg, int orientacion);

// The bad inputs every image reader must refuse, written into `carpeta`:
// a missing file, an empty file, the first half of `pngBueno`, a PNG header
// announcing 20000 x 20000 pixels and a folder, in that order.
std::vector<std::filesystem::path> archivosImagenMalos(const std::filesystem::path& carpeta,
                                                       const std::filesystem::path& pngBueno);

}  // namespace travia::pruebas

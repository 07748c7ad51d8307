/*
 * Builds image bytes by appending to strings: little-endian fields for the GIF, big-endian ones
 * and checksums for the PNG, and an EXIF segment spliced into an existing JPEG. The set of bad
 * files reuses the PNG builder for its oversized picture and cuts a good file in half for its
 * truncated one. The returned paths keep a fixed order that callers can index.
 */
#include "testing/image/ArchivosImagenPrueba.h"

#include <fstream>
#include <iterator>

namespace travia::pruebas {

namespace {
// Low byte first: a delay of 10 becomes 0A 00.
void le16(std::string& s, int v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void be32(std::string& s, std::uint32_t v) {
  for (int d = 24; d >= 0; d -= 8) s += static_cast<char>((v >> d) & 0xFFu);
}
std::uint32_t crc32(const std::string& datos) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : datos) {
    c ^= b;
    // Each step shifts out one bit; 0 - (c & 1) is all ones when that bit was set and zero
    // otherwise, so the polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}
}  // namespace

std::string gifAnimado(const std::vector<CuadroGIF>& cuadros) {
  std::string s = "GIF89a";
  le16(s, 1);
  le16(s, 1);
  // Lengths are given explicitly because these literals hold zero bytes, at which a plain C string
  // would end.
  s += std::string("\x80\x00\x00", 3);              // two-entry global table
  s += std::string("\xFF\x00\x00\x00\x00\xFF", 6);  // red, blue
  s += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  for (const auto& c : cuadros) {
    s += std::string("\x21\xF9\x04\x00", 4);
    le16(s, c.centesimas);
    s += std::string("\x00\x00", 2);
    s += std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
    // LZW, minimum code size 2: clear, the colour index, end.
    s += c.azul ? std::string("\x02\x02\x4C\x01\x00", 5) : std::string("\x02\x02\x44\x01\x00", 5);
  }
  s += '\x3B';
  return s;
}

namespace {
void trozo(std::string& s, const std::string& tipoYDatos) {
  // The length field leaves out the four type letters, though the CRC covers them: IHDR holds 4 +
  // 13 bytes here and announces 13.
  be32(s, static_cast<std::uint32_t>(tipoYDatos.size() - 4));
  s += tipoYDatos;
  be32(s, crc32(tipoYDatos));
}
}  // namespace

std::string cabeceraPNG(std::uint32_t ancho, std::uint32_t alto) {
  std::string s = "\x89PNG\r\n\x1A\n";
  std::string ihdr = "IHDR";
  be32(ihdr, ancho);
  be32(ihdr, alto);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  trozo(s, ihdr);
  // A few bytes of compressed data, far too few for the announced rows.
  trozo(s, std::string("IDAT\x78\x9C\x63\x00\x00\x00\x01\x00\x01", 13));
  trozo(s, "IEND");
  return s;
}

std::string conOrientacionExif(const std::string& jpeg, int orientacion) {
  std::string app1(
      "\xFF\xE1\x00\x22"
      "Exif\x00\x00"
      "II\x2A\x00\x08\x00\x00\x00"
      "\x01\x00"
      "\x12\x01\x03\x00\x01\x00\x00\x00",
      28);
  // The orientation is the low byte of the entry's value; the seven zeros finish that value and
  // the next-directory offset. Together the block has 36 bytes: the 2-byte marker and the 34
  // (0x22) its length field states.
  app1 += static_cast<char>(orientacion);
  app1 += std::string(7, '\0');
  // Right after the start-of-image marker.
  return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

std::vector<std::filesystem::path> archivosImagenMalos(const std::filesystem::path& carpeta,
                                                       const std::filesystem::path& pngBueno) {
  std::ifstream e(pngBueno, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(e), {});
  auto escribir = [&carpeta](const char* nombre, const std::string& datos) {
    std::ofstream(carpeta / nombre, std::ios::binary) << datos;
    return carpeta / nombre;
  };
  // A folder with an image's extension, so a reader that looks only at the name still meets
  // something it cannot read as a file.
  std::filesystem::create_directory(carpeta / "carpeta.png");
  return {carpeta / "falta.png", escribir("vacio.png", ""), escribir("cortado.png", bytes.substr(0, bytes.size() / 2)),
          escribir("enorme.png", cabeceraPNG(20000, 20000)), carpeta / "carpeta.png"};
}

}  // namespace travia::pruebas

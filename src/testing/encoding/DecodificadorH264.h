#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace travia::pruebas {

// A decoded picture in planar 4:2:0 (the chroma planes at half size).
struct ImagenYUV {
  int ancho = 0;
  int alto = 0;
  std::vector<std::uint8_t> y, u, v;
  std::int64_t pts = 0;
};

// Decodes H.264 access units in the form the encoder hands them out (4-byte
// length prefixes, parameter sets in an avcC record), so a test can check what
// we send against what a player would show. Only tests use it: the program
// itself never decodes H.264.
// Thread: one thread at a time.
class DecodificadorH264 {
 public:
  // Null when the record is refused.
  static std::unique_ptr<DecodificadorH264> crear(std::span<const std::uint8_t> avcC);
  ~DecodificadorH264();
  DecodificadorH264(const DecodificadorH264&) = delete;
  DecodificadorH264& operator=(const DecodificadorH264&) = delete;

  // The pictures this unit completes (none while the decoder holds frames
  // back); false on a decoding error.
  bool decodificar(std::span<const std::uint8_t> unidad, std::int64_t pts, std::vector<ImagenYUV>& imagenes);
  // Everything still held back.
  bool terminar(std::vector<ImagenYUV>& imagenes);

 private:
  struct Estado;
  explicit DecodificadorH264(std::unique_ptr<Estado> estado);
  bool recoger(std::vector<ImagenYUV>& imagenes);
  std::unique_ptr<Estado> estado_;
};

}  // namespace travia::pruebas

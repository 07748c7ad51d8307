/*
 * Builds, renders and reads small pixel buffers so that tests can compare pictures byte by byte.
 * Rows are stored from the top down, while pixel counts y upwards and flips it.
 */
#include "testing/ImagenesPrueba.h"

#include <cstring>

namespace travia::pruebas {

using namespace plataforma;

std::shared_ptr<BufferPixeles> bufferBGRA(int ancho, int alto, const std::function<Bgra8(int, int)>& f) {
  auto b = BufferPixeles::crear(ancho, alto, FormatoPixel::bgra);
  for (int fila = 0; fila < alto; ++fila)
    for (int x = 0; x < ancho; ++x) std::memcpy(b->plano(0) + fila * b->paso(0) + 4 * x, f(x, fila).data(), 4);
  return b;
}

std::shared_ptr<BufferPixeles> renderBGRA(const Imagen& imagen, int ancho, int alto, const OpcionesRender& o) {
  auto b = BufferPixeles::crear(ancho, alto, FormatoPixel::bgra);
  // The non-zero fill makes bytes the renderer leaves unwritten show up instead of passing for
  // transparent black.
  std::memset(b->datos(), 0xA5, b->bytes());
  renderizar(imagen, *b, o);
  return b;
}

std::vector<std::uint8_t> bytesVisibles(const BufferPixeles& b) {
  std::vector<std::uint8_t> v;
  for (int p = 0; p < b.planos(); ++p) {
    // Planes after the first hold two-byte pairs at half width, rounded up: width 5 gives 6 bytes.
    const std::size_t fila = p == 0 ? (b.formato() == FormatoPixel::bgra ? 4u * b.ancho() : b.ancho())
                                    : (b.ancho() + 1) / 2 * 2;
    for (int y = 0; y < b.altoPlano(p); ++y) v.insert(v.end(), b.plano(p) + y * b.paso(p), b.plano(p) + y * b.paso(p) + fila);
  }
  return v;
}

Bgra8 pixel(const BufferPixeles& b, int x, int y) {
  // With alto 4, y = 0 reads row 3.
  const std::uint8_t* p = b.plano(0) + (b.alto() - 1 - y) * b.paso(0) + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

}  // namespace travia::pruebas

/*
 * Makes pixel buffers from a function or from a rendered image, and turns them back into plain
 * bytes that tests can compare. Rendering goes to buffers filled beforehand with a known pattern,
 * and only visible bytes are compared, since row padding carries no picture. The check on tile and
 * thread splits renders one reference and compares each other split with it byte for byte.
 */
#include "testing/image/ImagenesPrueba.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

namespace travia::pruebas {

std::shared_ptr<plataforma::BufferPixeles> bufferBGRA(int ancho, int alto, const std::function<Bgra8(int, int)>& f) {
  auto b = plataforma::BufferPixeles::crear(ancho, alto, plataforma::FormatoPixel::bgra);
  // Rows are placed by the buffer's stride, which may be longer than 4 * ancho.
  for (int fila = 0; fila < alto; ++fila)
    for (int x = 0; x < ancho; ++x) std::memcpy(b->plano(0) + fila * b->paso(0) + 4 * x, f(x, fila).data(), 4);
  return b;
}

std::shared_ptr<plataforma::BufferPixeles> renderBGRA(const plataforma::Imagen& imagen, int ancho, int alto,
                                                      const plataforma::OpcionesRender& o) {
  auto b = plataforma::BufferPixeles::crear(ancho, alto, plataforma::FormatoPixel::bgra);
  // The fill makes unwritten pixels recognisable. The buffer is returned whatever the render
  // reports; bytesRenderizados is the one that tells a failure apart, with an empty result.
  std::memset(b->datos(), 0xA5, b->bytes());
  plataforma::renderizar(imagen, *b, o);
  return b;
}

std::vector<std::uint8_t> bytesRenderizados(const plataforma::Imagen& imagen, int ancho, int alto,
                                            plataforma::FormatoPixel formato, const plataforma::OpcionesRender& o) {
  auto b = plataforma::BufferPixeles::crear(ancho, alto, formato);
  std::memset(b->datos(), 0xA5, b->bytes());
  if (!plataforma::renderizar(imagen, *b, o)) return {};
  return bytesVisibles(*b);
}

int maximaDiferencia(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  int m = 0;
  // Bytes are promoted to int before subtracting, so 3 - 5 gives -2 and not a wrapped 254. Real
  // differences end at 255, which leaves 256 free to mean unequal sizes.
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) m = std::max(m, std::abs(a[i] - b[i]));
  return a.size() == b.size() ? m : 256;
}

std::vector<std::string> repartosQueCambianBytes(const plataforma::Imagen& imagen, int ancho, int alto,
                                                 plataforma::FormatoPixel formato, plataforma::PoolTrabajadores& pool) {
  // The reference is one tile covering the whole picture, on one thread.
  const auto esperado = bytesRenderizados(imagen, ancho, alto, formato,
                                          {.hilos = 1, .anchoTesela = ancho, .altoTesela = alto, .pool = &pool});
  struct Reparto {
    int hilos, ancho, alto;
    bool sinAvx2;
  };
  std::vector<std::string> distintos;
  // The 17x13 and 5x2 tiles put seams at odd positions. The fifth case repeats the reference split
  // and changes only sinAvx2, so a difference there comes from the vector path and not from
  // tiling.
  for (const Reparto& r : {Reparto{4, 17, 13, false}, Reparto{2, 64, 64, false}, Reparto{3, 512, 32, false},
                           Reparto{1, 5, 2, false}, Reparto{1, ancho, alto, true}, Reparto{4, 17, 13, true}}) {
    const plataforma::OpcionesRender o{
        .hilos = r.hilos, .anchoTesela = r.ancho, .altoTesela = r.alto, .pool = &pool, .sinAvx2 = r.sinAvx2};
    // Two failed renders are both empty and compare equal, so the image must be one that renders.
    if (bytesRenderizados(imagen, ancho, alto, formato, o) != esperado) {
      distintos.push_back(
          fmt::format("{} hilos, tesela {}x{}{}", r.hilos, r.ancho, r.alto, r.sinAvx2 ? " sin AVX2" : ""));
    }
  }
  return distintos;
}

std::vector<std::uint8_t> bytesVisibles(const plataforma::BufferPixeles& b) {
  std::vector<std::uint8_t> v;
  for (int p = 0; p < b.planos(); ++p) {
    // Planes after the first hold two bytes per pair of columns, with the width rounded up: a
    // width of 5 gives 3 pairs, so 6 bytes.
    const std::size_t fila =
        p == 0 ? (b.formato() == plataforma::FormatoPixel::bgra ? 4u * b.ancho() : b.ancho()) : (b.ancho() + 1) / 2 * 2;
    for (int y = 0; y < b.altoPlano(p); ++y)
      v.insert(v.end(), b.plano(p) + y * b.paso(p), b.plano(p) + y * b.paso(p) + fila);
  }
  return v;
}

Bgra8 pixel(const plataforma::BufferPixeles& b, int x, int y) {
  // Rows are stored from the top while y grows upwards: with a height of 10, y = 0 reads row 9.
  // The 4-byte step means the buffer must be BGRA.
  const std::uint8_t* p = b.plano(0) + (b.alto() - 1 - y) * b.paso(0) + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

}  // namespace travia::pruebas

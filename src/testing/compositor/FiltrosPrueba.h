#pragma once

// Fixtures for the video filter tests: a render context, uniform pictures,
// a private folder for table and mask files, and pixel readers.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "compositor/ContextoRenderComposicion.h"
#include "testing/image/ImagenesPrueba.h"

namespace travia::pruebas {

inline ContextoRenderComposicion contextoFiltro(double tiempo = 0, Tamano lienzo = {1920, 1080}, int fps = 30) {
  return ContextoRenderComposicion(nullptr, tiempo, lienzo, fps);
}

// An opaque picture of one straight colour given as (r, g, b) bytes.
inline plataforma::Imagen uniforme(int ancho, int alto, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                   std::uint8_t a = 255) {
  return plataforma::Imagen::desdeBuffer(bufferBGRA(ancho, alto, [&](int, int) {
    auto pm = [&](std::uint8_t c) { return static_cast<std::uint8_t>((c * a + 127) / 255); };
    return Bgra8{pm(b), pm(g), pm(r), a};
  }));
}

// (r, g, b, a) straight bytes of the pixel at (x, y), y upwards; colour 0
// where alpha is 0.
inline std::array<int, 4> rgbaRecto(const plataforma::BufferPixeles& b, int x, int y) {
  const Bgra8 p = pixel(b, x, y);
  auto recto = [&](int c) { return p[3] == 0 ? 0 : static_cast<int>(c * 255.0 / p[3] + 0.5); };
  return {recto(p[2]), recto(p[1]), recto(p[0]), p[3]};
}

// A folder of its own under the system's temporary folder, removed with it.
class CarpetaPrueba {
 public:
  CarpetaPrueba() {
    std::random_device azar;
    ruta_ = std::filesystem::temp_directory_path() / ("travia-filtros-" + std::to_string(azar()) + std::to_string(azar()));
    std::filesystem::create_directories(ruta_);
  }
  ~CarpetaPrueba() {
    std::error_code ec;
    std::filesystem::remove_all(ruta_, ec);
  }
  CarpetaPrueba(const CarpetaPrueba&) = delete;
  CarpetaPrueba& operator=(const CarpetaPrueba&) = delete;
  std::string archivo(const std::string& nombre) const { return (ruta_ / nombre).string(); }

 private:
  std::filesystem::path ruta_;
};

}  // namespace travia::pruebas

#pragma once

// Constructors of the recipe nodes; the Imagen handle is their only user.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/image/Imagen.h"
#include "platform/image/Nodo.h"

namespace travia::plataforma::nodos {

using Ptr = std::shared_ptr<const Nodo>;

// Leaves.
Ptr constante(const Pixel& premultiplicado);
Ptr bgra(std::shared_ptr<const void> dueno, const std::uint8_t* px, std::size_t paso, int ancho, int alto, bool opaco);
Ptr nv12(std::shared_ptr<const BufferPixeles> buffer);
Ptr bytes(std::shared_ptr<const void> dueno, const std::uint8_t* px, std::size_t paso, int ancho, int alto);

// Geometry.
Ptr recorte(Ptr entrada, const Rect& rect);
Ptr traslacionEntera(Ptr entrada, int dx, int dy);
Ptr afin(Ptr entrada, const Transformacion& t, Muestreo muestreo, bool altaCalidad);
enum class Nucleo : std::uint8_t { lanczos3, bicubico, area };
// Separable resampling: x' = sx·x + tx, y' = sy·y + ty (sx, sy > 0).
Ptr remuestreo(Ptr entrada, Nucleo nucleo, double sx, double sy, double tx, double ty, bool bordeReplicado);
Ptr fijar(Ptr entrada);
Ptr mosaico(Ptr entrada, const Transformacion& t);

// Composition.
Ptr sobre(Ptr arriba, Ptr abajo);
Ptr mezcla(ModoMezcla modo, Ptr capa, Ptr fondo);
Ptr opacidad(Ptr entrada, float k);
Ptr disolucion(Ptr desde, Ptr hacia, float t);
Ptr kernelColor(std::shared_ptr<const KernelColor> k, const Rect& ext, std::vector<Ptr> entradas, std::vector<float> args);
Ptr kernelGeneral(std::shared_ptr<const KernelGeneral> k, const Rect& ext, std::vector<Ptr> entradas,
                  std::vector<float> args);

// Filters.
Ptr cuboColor(Ptr entrada, int lado, std::shared_ptr<const std::vector<float>> datos);
Ptr convolucion(Ptr entrada, const std::array<float, 9>& pesos, float sesgo);
// Box passes per axis: each entry is one radius; three give a Gaussian.
Ptr cajas(Ptr entrada, std::vector<int> radios);
// The same on a grid `factor` times coarser, read back bilinearly, with
// `radiosReducidos` in coarse pixels; `radios` at full size where the input's
// extent does not allow it.
Ptr cajasReducidas(Ptr entrada, int factor, std::vector<int> radiosReducidos, std::vector<int> radios);
Ptr pixelado(Ptr entrada, double escala, double cx, double cy);

}  // namespace travia::plataforma::nodos

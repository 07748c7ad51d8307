#pragma once

// Small pixel fixtures and readers for image tests.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/image/Imagen.h"
#include "platform/image/Renderizador.h"
#include "platform/video/BufferPixeles.h"

namespace travia::pruebas {

using Bgra8 = std::array<std::uint8_t, 4>;  // B, G, R, A

// A BGRA buffer whose pixel at (x, fila) — row 0 at the top — is f(x, fila).
std::shared_ptr<plataforma::BufferPixeles> bufferBGRA(int ancho, int alto, const std::function<Bgra8(int, int)>& f);

// Renders to a fresh BGRA buffer of the given size.
std::shared_ptr<plataforma::BufferPixeles> renderBGRA(const plataforma::Imagen& imagen, int ancho, int alto,
                                                      const plataforma::OpcionesRender& o = {});

// Every byte a picture shows (each plane's rows without their padding).
std::vector<std::uint8_t> bytesVisibles(const plataforma::BufferPixeles& b);

// The pixel at image coordinates (x, y), y upwards.
Bgra8 pixel(const plataforma::BufferPixeles& b, int x, int y);

}  // namespace travia::pruebas

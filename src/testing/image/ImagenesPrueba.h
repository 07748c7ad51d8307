#pragma once

// Small pixel fixtures and readers for image tests.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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

// Every byte the picture shows rendered to a fresh buffer of the given format
// whose bytes were 0xA5, so a pixel left unwritten shows; nothing when the
// render fails.
std::vector<std::uint8_t> bytesRenderizados(const plataforma::Imagen& imagen, int ancho, int alto,
                                            plataforma::FormatoPixel formato, const plataforma::OpcionesRender& o = {});

// The largest difference between two byte runs; 256 when their sizes differ.
int maximaDiferencia(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

// The ways of cutting the render (threads, tile size, vector width) whose
// bytes differ from one tile on one thread, named: none when the renderer
// keeps its promise.
std::vector<std::string> repartosQueCambianBytes(const plataforma::Imagen& imagen, int ancho, int alto,
                                                 plataforma::FormatoPixel formato, plataforma::PoolTrabajadores& pool);

// The pixel at image coordinates (x, y), y upwards.
Bgra8 pixel(const plataforma::BufferPixeles& b, int x, int y);

}  // namespace travia::pruebas

#pragma once

#include <vector>

#include "sources/CatalogoFuentes.h"

// The rows of the catalogue, built once by CatalogoFuentes::tipos().
namespace travia::detalle {

// Screen, window, application and system-audio capture, camera, audio input.
std::vector<TipoFuenteCaptura> tiposCaptura();
// Media, playlist, image, slideshow, colour, text, web page.
std::vector<TipoFuenteCaptura> tiposContenido();

}  // namespace travia::detalle

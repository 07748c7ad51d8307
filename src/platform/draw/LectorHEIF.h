#pragma once

#include <expected>
#include <string>

#include "platform/draw/DecodificadorImagen.h"

namespace travia::plataforma {

// HEIF files (the HEIC photos phones take), which Qt's readers cannot open,
// read through libheif: the primary image only, turned upright by the
// file's own rotation and mirroring, within the decoder's limits.
// Thread: any thread.
namespace LectorHEIF {

// Whether the file's first bytes are those of a HEIF file libheif reads.
bool reconoce(const std::string& ruta);
std::expected<TamanoPixeles, FalloImagen> tamano(const std::string& ruta);
std::expected<CuadrosImagen, FalloImagen> decodificar(const std::string& ruta);

}  // namespace LectorHEIF

}  // namespace travia::plataforma

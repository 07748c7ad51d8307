#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "output/recording/EdicionMP4.h"

// What the editors of a finished recording share to read and build boxes:
// views of a box's body or bytes, its children, the duration fields of
// movie, track and media headers, and the top-level boxes of a file.
// Thread: stateless.
namespace travia::EdicionMP4 {

using Bytes = std::vector<std::uint8_t>;
using Vista = std::span<const std::uint8_t>;

void tipo4(Bytes& d, std::string_view tipo);
void anexar(Bytes& d, Vista v);
Vista cuerpo(Vista datos, const Caja& c);
Vista entera(Vista datos, const Caja& c);
std::vector<Caja> hijos(Vista datos, const Caja& c);
const Caja* primera(const std::vector<Caja>& lista, std::string_view tipo);

// Where the duration field of a track or movie header lies in its body, and how wide it is; none when the
// body is too short for its version.
struct CampoDuracion {
  std::size_t offset = 0;
  bool ancho64 = false;
};
std::optional<CampoDuracion> campoDuracion(Vista b, bool esTkhd);
std::optional<std::uint64_t> leerDuracion(Vista b, bool esTkhd);
// The whole box with its duration field replaced (saturated in a 32-bit field); unchanged when it has none.
Bytes conDuracion(Vista caja, int cabecera, bool esTkhd, std::uint64_t duracion);

// Time scale and duration of a media header; absent when the body is too
// short to hold the fields its version promises.
struct Mdhd {
  std::uint32_t escala = 0;
  std::uint64_t duracion = 0;
};
std::optional<Mdhd> leerMdhd(Vista b);

// The file's top-level boxes in order, read header by header; a box that runs past the end of the file
// is the last one listed, and a size no box can have (below its header, beyond a file offset) ends the list.
std::expected<std::vector<Caja>, ErrorEdicionMP4> cajasArchivo(int fd, std::uint64_t longitud);
// Where a box listed in a file ends: its start and size fit 63 bits each, so their unsigned sum is exact where
// the signed one may overflow.
std::uint64_t finCaja(const Caja& c);
// Whether the boxes listed reach the end of the file exactly: none cut, none unreadable, nothing after them.
bool cubreArchivo(const std::vector<Caja>& lista, std::uint64_t longitud);

}  // namespace travia::EdicionMP4
